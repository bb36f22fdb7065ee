// SPDX-License-Identifier: GPL-3.0-or-later
// libmosquitto clients made one way.
#include "central/mqtt_client.h"

#include <mosquitto.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace ionlog {

void MosquittoDeleter::operator()(mosquitto* client) const { mosquitto_destroy(client); }

MosquittoClient NewMqttClient(const MqttEndpoint& endpoint, const std::string& client_id,
                              bool clean_session, void* user_data) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { mosquitto_lib_init(); });
  MosquittoClient client(mosquitto_new(client_id.c_str(), clean_session, user_data));
  if (!client) throw std::runtime_error("cannot make an MQTT client");
  mosquitto_int_option(client.get(), MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
  if (!endpoint.user.empty()) {
    const int rc =
        mosquitto_username_pw_set(client.get(), endpoint.user.c_str(),
                                  endpoint.password.empty() ? nullptr : endpoint.password.c_str());
    if (rc != MOSQ_ERR_SUCCESS) throw std::runtime_error(MosquittoErrorText(rc));
  }
  if (endpoint.tls) {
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

std::string ConnackText(int code) {
  switch (code) {
    case 1:
      return "the broker does not speak MQTT 3.1.1";
    case 2:
      return "the broker refused the client id";
    case 3:
      return "the broker is unavailable";
    case 4:
    case 5:
      return "the broker refused the user name or password (not authorised)";
    default:
      return mosquitto_connack_string(code);
  }
}

std::string MosquittoErrorText(int error) {
  if (error == MOSQ_ERR_ERRNO) return std::strerror(errno);
  return mosquitto_strerror(error);
}

}  // namespace ionlog
