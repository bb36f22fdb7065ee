// SPDX-License-Identifier: GPL-3.0-or-later
// Handing over to the running window through a local socket (Qt Network),
// the account's own: the first start listens, a later one connects. A socket
// left by a program that was killed is taken over.
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QWidget>

#include "app/running_instance.h"

namespace ionlog {
namespace {

constexpr int kConnectMs = 2000;

}  // namespace

struct RunningInstance::Impl {
  QLocalServer server;
  QPointer<QWidget> window;
};

RunningInstance::RunningInstance(const std::string& settings_path) {
  const QString key = RunningInstanceKey(settings_path);
  QLocalSocket other;
  other.connectToServer(key);
  if (other.waitForConnected(kConnectMs)) {
    // Connecting is the whole message: the first takes it from its queue of
    // connections even once this program has ended.
    handed_over_ = true;
    return;
  }
  impl_ = std::make_unique<Impl>();
  QLocalServer::removeServer(key);
  impl_->server.setSocketOptions(QLocalServer::UserAccessOption);
  impl_->server.listen(key);
  QObject::connect(&impl_->server, &QLocalServer::newConnection, &impl_->server, [this] {
    while (QLocalSocket* later = impl_->server.nextPendingConnection()) {
      if (impl_->window) BringToFront(*impl_->window);
      later->deleteLater();
    }
  });
}

RunningInstance::~RunningInstance() = default;

void RunningInstance::Serve(QWidget& window) {
  if (impl_) impl_->window = &window;
}

}  // namespace ionlog
