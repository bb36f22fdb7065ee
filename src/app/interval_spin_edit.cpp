// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/interval_spin_edit.h"

#include <QLineEdit>
#include <algorithm>
#include <optional>

namespace ionlog {
namespace {

constexpr int kMinimum = 3;
constexpr int kMaximum = 3600;
// Larger typed numbers are read as this, so the interval in milliseconds fits an int.
constexpr int kLargest = 1'000'000;

std::optional<int> WholeSeconds(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  for (const QChar c : trimmed) {
    if (c < u'0' || c > u'9') return std::nullopt;
  }
  bool ok = false;
  const qlonglong value = trimmed.toLongLong(&ok);
  return ok && value < kLargest ? static_cast<int>(value) : kLargest;
}

}  // namespace

IntervalSpinEdit::IntervalSpinEdit(QWidget* parent) : QSpinBox(parent) {
  setRange(kMinimum, kMaximum);
  setValue(kMinimum);
  setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  // Typing reaches the editor's line; the spin box's own corrections (arrows,
  // a new value, the bound put in on leaving) set the line's text silently.
  connect(lineEdit(), &QLineEdit::textChanged, this, &IntervalSpinEdit::TextChanged);
  connect(this, &QSpinBox::textChanged, this, &IntervalSpinEdit::TextChanged);
  connect(this, &QAbstractSpinBox::editingFinished, this, &IntervalSpinEdit::TextChanged);
}

int IntervalSpinEdit::TypedSeconds() const {
  return WholeSeconds(lineEdit()->text()).value_or(minimum());
}

QValidator::State IntervalSpinEdit::validate(QString& text, int&) const {
  const std::optional<int> seconds = WholeSeconds(text);
  // Anything may stand while it is typed; only a number within the bounds is final.
  return seconds && *seconds >= minimum() && *seconds <= maximum() ? QValidator::Acceptable
                                                                   : QValidator::Intermediate;
}

void IntervalSpinEdit::fixup(QString& text) const {
  const int seconds = WholeSeconds(text).value_or(minimum());
  text = QString::number(std::clamp(seconds, minimum(), maximum()));
}

}  // namespace ionlog
