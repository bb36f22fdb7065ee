// SPDX-License-Identifier: GPL-3.0-or-later
// Handing over to the running window through a local socket (Qt Network),
// the account's own: the first start listens, a later one connects. A socket
// left by a program that was killed is taken over.
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QWidget>

#include "app/running_instance.h"

namespace ionlog {
namespace {

constexpr int kConnectMs = 2000;

}  // namespace

QString RunningInstanceName(const std::string& settings_path) {
  // Qt makes the runtime folder (XDG_RUNTIME_DIR, else one under /tmp) the
  // account's alone, so nobody else can squat on the name.
  return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + "/" +
         RunningInstanceKey(settings_path);
}

struct RunningInstance::Impl {
  QLocalServer server;
  QPointer<QWidget> window;
};

RunningInstance::RunningInstance(const std::string& settings_path) {
  const QString name = RunningInstanceName(settings_path);
  QLocalSocket other;
  other.connectToServer(name);
  if (other.waitForConnected(kConnectMs)) {
    // Connecting is the whole message: the first takes it from its queue of
    // connections even once this program has ended.
    handed_over_ = true;
    return;
  }
  impl_ = std::make_unique<Impl>();
  QLocalServer::removeServer(name);
  impl_->server.setSocketOptions(QLocalServer::UserAccessOption);
  impl_->server.listen(name);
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
