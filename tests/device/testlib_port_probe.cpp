// SPDX-License-Identifier: GPL-3.0-or-later
// The probe's port: every call goes to the real port underneath.
#include "testlib_port_probe.h"

#include <cerrno>

#include "device/command_frame.h"

namespace ionlog::testing {

namespace {

// Wraps the port from MakeSerialPort so that a shared PortProbe can count its life and traffic and
// inject two faults. The factory gives each wrapper its own shared_ptr to the probe, so the
// counters can still be read after the ports have gone. Calls and data pass straight through,
// except that an incoming ACK may be swallowed and LastError may be overridden.
class ProbedPort : public SerialPort {
 public:
  explicit ProbedPort(std::shared_ptr<PortProbe> probe)
      : probe_(std::move(probe)), port_(MakeSerialPort()) {
    ++probe_->made;
  }
  ~ProbedPort() override {
    // The inner port is destroyed before the count rises, so a test that sees closed change knows
    // the release is over.
    port_.reset();
    ++probe_->closed;
  }

  void Open(const std::string& name) override { port_->Open(name); }
  void Configure(int baud) override {
    port_->Configure(baud);
    // The real settings are still applied; a later Configure with fail_configure reset clears the
    // error again.
    configure_failed_ = probe_->fail_configure;
  }
  void Purge() override {
    ++probe_->purges;
    port_->Purge();
  }
  void Send(const std::uint8_t* data, std::size_t count) override { port_->Send(data, count); }
  void SendByte(std::uint8_t byte) override {
    if (byte == kAck) ++probe_->acks_sent;
    port_->SendByte(byte);
  }
  std::uint8_t ReceiveByte(int timeout_ms) override {
    ++probe_->byte_reads;
    probe_->last_read_timeout_ms = timeout_ms;
    const std::uint8_t byte = port_->ReceiveByte(timeout_ms);
    // With lose_acks at 2, the first two ACKs read come back as 0 and the third gets through.
    if (byte == kAck && probe_->lose_acks > 0) {
      --probe_->lose_acks;
      return 0;
    }
    return byte;
  }
  std::size_t ReceiveBlock(std::uint8_t* buffer, std::size_t count, int timeout_ms) override {
    return port_->ReceiveBlock(buffer, count, timeout_ms);
  }
  int LastError() const override { return configure_failed_ ? EINVAL : port_->LastError(); }
  bool Lost() const override { return port_->Lost(); }
  void Pause(int ms) override { port_->Pause(ms); }

 private:
  std::shared_ptr<PortProbe> probe_;
  std::unique_ptr<SerialPort> port_;
  bool configure_failed_ = false;
};

}  // namespace

SerialPortFactory PortProbe::Factory() {
  return [probe = shared_from_this()]() -> std::unique_ptr<SerialPort> {
    return std::make_unique<ProbedPort>(probe);
  };
}

}  // namespace ionlog::testing
