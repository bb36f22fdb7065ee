// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a TCP server answers, asked without blocking for minutes: the MQTT
// library's own connect waits until the system gives up on a silent host.
#pragma once

#include <functional>
#include <string>

namespace ionlog {

// "" when host:port takes a TCP connection, else why not ("stopped" when
// stop() said so; it is asked every tenth of a second). Gives up after
// `patience_s` seconds.
std::string TcpUnreachable(const std::string& host, int port, const std::function<bool()>& stop,
                           int patience_s);

}  // namespace ionlog
