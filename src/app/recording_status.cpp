// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/recording_status.h"

#include "device/device_operations.h"
#include "device/link_health.h"

namespace ionlog {

// Keeps the state of a recording as a row count and a silence start time, and turns it into
// Russian text for display. Start resets that state; afterwards RowStored and LinkStatus move it
// between answering, silent and port lost. Text and TitleSuffix read it, both wording the link
// through LinkText.
QString RussianCount(std::int64_t n, const std::array<const char*, 3>& forms) {
  const std::int64_t last_two = n % 100;
  const std::int64_t last = n % 10;
  const char* form = forms[2];
  // Numbers ending in 11 to 14 keep the third form despite their last digit: 12 gives "12 строк",
  // while 22 gives "22 строки".
  if (last_two < 11 || last_two > 14) {
    if (last == 1) {
      form = forms[0];
    } else if (last >= 2 && last <= 4) {
      form = forms[1];
    }
  }
  return QString("%1 %2").arg(n).arg(QString::fromUtf8(form));
}

void RecordingStatus::Start(QTime now, int interval_seconds) {
  recording_ = true;
  since_ = now;
  interval_ = interval_seconds;
  rows_ = 0;
  silent_since_ = QTime();
  port_lost_ = false;
}

void RecordingStatus::Stop() { recording_ = false; }

void RecordingStatus::RowStored() {
  ++rows_;
  silent_since_ = QTime();
  port_lost_ = false;
}

void RecordingStatus::LinkStatus(const std::string& status, QTime now) {
  if (status == kClearedStatus) {
    silent_since_ = QTime();
    port_lost_ = false;
    return;
  }
  if (status == kPortBackStatus) {
    port_lost_ = false;  // silent still, until a row comes
    return;
  }
  if (status == kPortLostStatus) port_lost_ = true;
  // Repeated reports must not move the start of the silence, so the time is set once and kept
  // until a row or a cleared status resets it.
  if (!silent_since_.isValid()) silent_since_ = now;
}

QString RecordingStatus::LinkText() const {
  const QString since = silent_since_.toString("HH:mm:ss");
  // Tested first because a lost port also counts as silent.
  if (port_lost_) return "порт потерян с " + since;
  if (MeterSilent()) return "прибор не отвечает с " + since;
  return rows_ > 0 ? "прибор отвечает" : "ждём ответа прибора";
}

QString RecordingStatus::Text() const {
  if (!recording_) return {};
  return QString("● Запись: %1 с %2, интервал %3 с — %4")
      .arg(RussianCount(rows_, {"строка", "строки", "строк"}), since_.toString("HH:mm:ss"))
      .arg(interval_)
      .arg(LinkText());
}

QString RecordingStatus::TitleSuffix() const {
  if (!recording_) return {};
  QString suffix = QString(" — ● запись, %1").arg(RussianCount(rows_, {"строка", "строки", "строк"}));
  if (MeterSilent()) suffix += ", " + LinkText();
  return suffix;
}

}  // namespace ionlog
