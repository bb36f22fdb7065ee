// SPDX-License-Identifier: GPL-3.0-or-later
// libmosquitto clients made one way.
#include "central/mqtt_client.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "central/central_log.h"
#include "platform/tcp_probe.h"

namespace ionlog {
namespace {

// libmosquitto tells why TLS failed only in its log, on the thread that runs
// the client: the last such reason, for MosquittoErrorText.
thread_local std::string last_tls_reason;

// Builds libmosquitto clients with protocol version, login and TLS already set, and turns the
// library's numeric codes into text for the operator. On a TLS client a log callback keeps the
// latest OpenSSL reason in a thread-local string, which MosquittoErrorText later takes, so the
// text must be asked for on the thread that ran the client. A client is owned by its unique_ptr
// from the start, so a throw during setup frees it.
void KeepTlsReason(mosquitto*, void*, int level, const char* text) {
  constexpr std::string_view kOpenSsl = "OpenSSL Error";
  if (level != MOSQ_LOG_ERR || text == nullptr) return;
  const std::string_view line(text);
  // The reason is what follows the last colon. Without a colon, npos + 1 wraps to 0 and the whole
  // line is kept.
  if (!line.starts_with(kOpenSsl)) return;
  // "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed"
  last_tls_reason = std::string(line.substr(line.rfind(':') + 1));
}

}  // namespace

void MosquittoDeleter::operator()(mosquitto* client) const { mosquitto_destroy(client); }

MosquittoClient NewMqttClient(const MqttEndpoint& endpoint, const std::string& client_id,
                              bool clean_session, void* user_data, MqttVersion version) {
  static std::once_flag initialised;
  // The library has to be initialised before its other calls; call_once makes threads that arrive
  // together wait until that is done.
  std::call_once(initialised, [] { mosquitto_lib_init(); });
  MosquittoClient client(mosquitto_new(client_id.c_str(), clean_session, user_data));
  if (!client) throw std::runtime_error("cannot make an MQTT client");
  mosquitto_int_option(client.get(), MOSQ_OPT_PROTOCOL_VERSION,
                       version == MqttVersion::k5 ? MQTT_PROTOCOL_V5 : MQTT_PROTOCOL_V311);
  if (!endpoint.user.empty()) {
    // A null password sends the user name alone, which differs from sending an empty password.
    const int rc =
        mosquitto_username_pw_set(client.get(), endpoint.user.c_str(),
                                  endpoint.password.empty() ? nullptr : endpoint.password.c_str());
    if (rc != MOSQ_ERR_SUCCESS) throw std::runtime_error(MosquittoErrorText(rc));
  }
  if (endpoint.tls) {
    // A client has one log callback: setting another on it later would replace this one and lose
    // the TLS reasons.
    mosquitto_log_callback_set(client.get(), KeepTlsReason);
    int rc = MOSQ_ERR_SUCCESS;
    if (endpoint.ca_file.empty()) {
      rc = mosquitto_int_option(client.get(), MOSQ_OPT_TLS_USE_OS_CERTS, 1);
    } else {
      rc = mosquitto_tls_set(client.get(), endpoint.ca_file.c_str(), nullptr, nullptr, nullptr,
                             nullptr);
    }
    if (rc != MOSQ_ERR_SUCCESS) throw std::runtime_error("TLS: " + MosquittoErrorText(rc));
  }
  return client;
}

std::string BrokerUnreachable(const MqttEndpoint& endpoint, const std::function<bool()>& stop) {
  return TcpUnreachable(endpoint.host, endpoint.port, stop, 10);
}

std::string ConnackText(int code) {
  // One switch serves both protocol versions because their refusal codes do not overlap: MQTT
  // 3.1.1 uses 1 to 5, MQTT 5 starts at 128.
  switch (code) {
    case 1:
      return "the broker does not speak MQTT 3.1.1";
    case 2:
      return "the broker refused the client id";
    case 3:
      return "the broker is unavailable";
    case 4:
    case 5:
    case MQTT_RC_BAD_USERNAME_OR_PASSWORD:
    case MQTT_RC_NOT_AUTHORIZED:
      return "the broker refused the user name or password (not authorised)";
    case MQTT_RC_CLIENTID_NOT_VALID:
      return "the broker refused the client id";
    default:
      return code >= 128 ? ReasonText(code) : OneLine(mosquitto_connack_string(code));
  }
}

std::string ReasonText(int reason_code) {
  return OneLine(mosquitto_reason_string(reason_code)) + " (MQTT reason " +
         std::to_string(reason_code) + ")";
}

std::string MosquittoErrorText(int error) {
  if (error == MOSQ_ERR_ERRNO) return std::strerror(errno);
  // Taking the reason also empties it, so a later TLS error on this thread cannot repeat an old
  // one; with none kept, the library's general text is used.
  if (error == MOSQ_ERR_TLS && !last_tls_reason.empty()) {
    return "the TLS handshake failed: " + std::exchange(last_tls_reason, {}) +
           " (is the CA file the one that signed the broker's certificate?)";
  }
  return OneLine(mosquitto_strerror(error));
}

}  // namespace ionlog
