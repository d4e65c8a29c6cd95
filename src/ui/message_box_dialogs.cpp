// SPDX-License-Identifier: GPL-3.0-or-later
#include "message_box_dialogs.h"

#include <QMessageBox>

namespace tovalin {

namespace {

// Notices share one helper that leaves a heap-allocated box open and returns, while the shutdown
// question runs a stack box in a nested event loop.
void ShowBox(QWidget* parent, QMessageBox::Icon icon, const std::string& text)
{
    auto* box =
        new QMessageBox(icon, "Tovalin", QString::fromLatin1(text), QMessageBox::Ok, parent);
    // Under the default format Qt would render text that looks like HTML as markup.
    box->setTextFormat(Qt::PlainText);
    // Nobody keeps the pointer, so the box must free itself once closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

} // namespace

MessageBoxDialogs::MessageBoxDialogs(QWidget* parentWindow) : m_parent(parentWindow) {}

bool MessageBoxDialogs::confirmShutdown(const std::string& question)
{
    QMessageBox box(QMessageBox::Warning, "Tovalin", QString::fromLatin1(question),
                    QMessageBox::Ok | QMessageBox::Cancel, m_parent);
    box.setTextFormat(Qt::PlainText);
    // Enter, like Escape, then gives Cancel and so false.
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

void MessageBoxDialogs::showMessage(const std::string& text)
{
    ShowBox(m_parent, QMessageBox::Information, text);
}

void MessageBoxDialogs::reportError(const std::string& text)
{
    ShowBox(m_parent, QMessageBox::Critical, text);
}

} // namespace tovalin
