// SPDX-License-Identifier: GPL-3.0-or-later
// The modal questions of the program: message boxes, file dialogs and the
// modal showing of a dialog. The window asks through these so that a test can
// answer in the user's place.
#pragma once

#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace ionlog {

struct FileDialogRequest {
  QString title;
  QString folder;
  QString filter;
};

struct Prompts {
  // An information box with an OK button.
  std::function<void(QWidget* parent, const QString& text)> inform;
  // The same box, shown without waiting for its OK: a hint while work goes on.
  std::function<void(QWidget* parent, const QString& text)> hint;
  // A failure that reached an event handler.
  std::function<void(QWidget* parent, const QString& message)> show_error;
  // A question with OK and Cancel; true for OK.
  std::function<bool(QWidget* parent, const QString& question)> confirm;
  // The chosen existing file, or an empty text when the user cancelled.
  std::function<QString(QWidget* parent, const FileDialogRequest& request)> open_file_name;
  // The reason for a change of what was stored (what: the change in words);
  // an empty text when the user cancelled or gave none.
  std::function<QString(QWidget* parent, const QString& what)> ask_reason;
  // Shows the dialog modally and returns when it has been closed.
  std::function<void(QDialog& dialog)> exec_dialog;
  // A password typed with its characters hidden; empty when the user cancelled.
  std::function<QString(QWidget* parent, const QString& question)> ask_password;
};

// The Qt message boxes and file dialogs.
Prompts DefaultPrompts();

}  // namespace ionlog
