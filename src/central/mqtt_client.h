// SPDX-License-Identifier: GPL-3.0-or-later
// What the publisher and the gatherer share of libmosquitto: one client made
// for an endpoint (login, TLS, MQTT 3.1.1), and the broker's refusals in words.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "central/mqtt_url.h"

struct mosquitto;

namespace ionlog {

struct MosquittoDeleter {
  void operator()(mosquitto* client) const;
};
using MosquittoClient = std::unique_ptr<mosquitto, MosquittoDeleter>;

// MQTT 3.1.1 keeps a session without a word on its expiry; MQTT 5 also says
// why the broker refused a message or closed the connection.
enum class MqttVersion { k311, k5 };

// A client with the endpoint's login and TLS set, not yet connected. With
// clean_session false the broker keeps the client's subscriptions and
// messages while it is away. Throws std::runtime_error.
MosquittoClient NewMqttClient(const MqttEndpoint& endpoint, const std::string& client_id,
                              bool clean_session, void* user_data,
                              MqttVersion version = MqttVersion::k311);

// Whether host:port takes a TCP connection, asking stop() every tenth of a
// second and giving up after a few seconds: "" when it does, else why not.
// libmosquitto's own connect blocks until the system gives up (minutes, for
// a host that does not answer).
std::string BrokerUnreachable(const MqttEndpoint& endpoint, const std::function<bool()>& stop);

// What a CONNACK code (of MQTT 3.1.1 or 5), an MQTT 5 reason code or a
// libmosquitto error means, for the operator; no full stop at the end.
std::string ConnackText(int code);
std::string ReasonText(int reason_code);
std::string MosquittoErrorText(int error);

}  // namespace ionlog
