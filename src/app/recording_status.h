// SPDX-License-Identifier: GPL-3.0-or-later
// What the window says while it polls, in the status bar and in its title:
// that it records, how many rows it stored since when, at which interval, and
// whether the meter answers ("прибор не отвечает с 12:03:40").
#pragma once

#include <QString>
#include <QTime>
#include <array>
#include <cstdint>
#include <string>

namespace ionlog {

// "1 строка", "3 строки", "57 строк": n with the Russian form of its noun
// (forms: for one, for two to four, for five and more).
QString RussianCount(std::int64_t n, const std::array<const char*, 3>& forms);

class RecordingStatus {
 public:
  void Start(QTime now, int interval_seconds);
  void Stop();
  void SetInterval(int seconds) { interval_ = seconds; }
  // A polled row was stored: the meter answers.
  void RowStored();
  // The polling worker's link status text (panel 1's) at now.
  void LinkStatus(const std::string& status, QTime now);

  bool Recording() const { return recording_; }
  // The meter has not answered since SilentSince.
  bool MeterSilent() const { return silent_since_.isValid(); }
  // The status bar's text; empty while not recording.
  QString Text() const;
  // What the title adds to the file's name; empty while not recording.
  QString TitleSuffix() const;

 private:
  QString LinkText() const;

  bool recording_ = false;
  QTime since_;
  int interval_ = 0;
  std::int64_t rows_ = 0;
  QTime silent_since_;  // invalid while the meter answers
  bool port_lost_ = false;
};

}  // namespace ionlog
