// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/prompts.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace ionlog {
// Fills each member of Prompts with a lambda over a Qt dialog. Apart from hint, they block in a
// nested event loop until the user answers, so events of the application are still handled
// meanwhile. Cancelling comes back as false or an empty text, not as an exception.
Prompts DefaultPrompts() {
  Prompts prompts;
  prompts.inform = [](QWidget* parent, const QString& text) {
    QMessageBox::information(parent, QApplication::applicationDisplayName(), text);
  };
  prompts.hint = [](QWidget* parent, const QString& text) {
    // On the heap because open() returns at once and the box must outlive this call;
    // WA_DeleteOnClose frees it when it is closed.
    auto* box = new QMessageBox(QMessageBox::Information, QApplication::applicationDisplayName(),
                                text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
  };
  prompts.show_error = [](QWidget* parent, const QString& message) {
    QMessageBox::critical(parent, QApplication::applicationDisplayName(), message);
  };
  prompts.confirm = [](QWidget* parent, const QString& question) {
    // Closing the box with Escape counts as Cancel, hence false.
    return QMessageBox::question(parent, QApplication::applicationDisplayName(), question,
                                 QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
  };
  prompts.open_file_name = [](QWidget* parent, const FileDialogRequest& request) {
    QFileDialog dialog(parent, request.title, request.folder, request.filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix("dbf");
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().first()
               : QString();
  };
  prompts.ask_reason = [](QWidget* parent, const QString& what) {
    // Trimmed so that a reason of spaces alone equals none given.
    return QInputDialog::getText(parent, QApplication::applicationDisplayName(),
                                 what + "\n\nПричина изменения:")
        .trimmed();
  };
  prompts.exec_dialog = [](QDialog& dialog) { dialog.exec(); };
  prompts.ask_password = [](QWidget* parent, const QString& question) {
    // Not trimmed, as spaces can belong to a password.
    return QInputDialog::getText(parent, "Publish rows", question, QLineEdit::Password);
  };
  return prompts;
}

}  // namespace ionlog
