/*
 * Turns UserInterface calls into Qt message boxes, a folder dialog and progress windows, with a
 * process-wide hook that, when enabled, records each box and folder choice once fully built and
 * answers it from queues instead of running it. Progress windows are kept by their dialog pointer,
 * so the handle OpenProgress returns is the key later calls use. Boxes and the folder dialog push
 * an arrow cursor over any wait cursor and pop it afterwards.
 */
#include "ui/QtUserInterface.h"

#include "ui/Dialogs.h"
#include "ui/ProgressWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>

#include <deque>
#include <memory>

namespace kmjpk {
namespace {

// Queued answers are taken front first; shown boxes and folder choices accumulate until Clear.
// Enabling and clearing are separate, so switching the hook off keeps both queues and records.
struct HookState
{
    bool enabled = false;
    std::deque<QMessageBox::StandardButton> answers;
    std::deque<std::optional<QString>> folders;
    std::vector<ShownMessageBox> shown;
    std::vector<ShownFolderChoice> folderChoices;
};

HookState& Hook()
{
    static HookState state;
    return state;
}

QMessageBox::Icon BoxIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::Error:
        return QMessageBox::Critical;
    }
    // Reached only for a value outside the four listed, which then shows as a warning.
    return QMessageBox::Warning;
}

// Shows (or, under the hook, records) one box and answers the button chosen.
QMessageBox::StandardButton RunMessageBox(WindowHandle owner, const std::u16string& caption,
                                          const std::u16string& text, MessageIcon icon, bool yesNo)
{
    auto* parent = static_cast<QWidget*>(owner);
    QMessageBox box(BoxIcon(icon), QString::fromStdU16String(caption), QString::fromStdU16String(text),
                    yesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok, parent);
    // Yes/No boxes get Polish labels, take Yes on Enter and answer No on Esc or the close box.
    if (yesNo) {
        box.button(QMessageBox::Yes)->setText(QStringLiteral("Tak"));
        box.button(QMessageBox::No)->setText(QStringLiteral("Nie"));
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    }
    // Without an owner the box stands for the whole program and comes to
    // the front; with one it is modal to that window.
    box.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    if (!parent)
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);

    // The box is complete at this point, so the record holds exactly the caption, buttons and
    // modality a person would have seen.
    HookState& hook = Hook();
    if (hook.enabled) {
        ShownMessageBox shown;
        shown.owner = parent;
        shown.ownerName = parent ? parent->objectName() : QString();
        shown.caption = box.windowTitle();
        shown.text = box.text();
        shown.icon = box.icon();
        shown.buttons = box.standardButtons();
        shown.modality = box.windowModality();
        // An OK box always answers Ok and leaves the queue alone; a question takes the next queued
        // answer, or No when the queue is empty.
        shown.answer = QMessageBox::Ok;
        if (yesNo) {
            shown.answer = QMessageBox::No;
            if (!hook.answers.empty()) {
                shown.answer = hook.answers.front();
                hook.answers.pop_front();
            }
        }
        hook.shown.push_back(shown);
        return shown.answer;
    }

    // Pushed on top of any wait cursor set through SetWaitCursor and popped after the box, so the
    // wait cursor comes back unchanged.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    box.raise();
    box.activateWindow();
    const int result = box.exec();
    QApplication::restoreOverrideCursor();
    // For standard buttons exec returns the button's value, so Yes, No or Ok come back directly.
    return static_cast<QMessageBox::StandardButton>(result);
}

} // namespace

std::unique_ptr<QFileDialog> MakeFolderDialog(QWidget* owner, const QString& start)
{
    // A folder chooser that lists the files too, so the person sees what a
    // new file would meet there.
    auto dialog = std::make_unique<QFileDialog>(owner, QStringLiteral("Wybierz folder"), start);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, false);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    return dialog;
}

QtUserInterface::QtUserInterface() = default;
QtUserInterface::~QtUserInterface() = default;

void QtUserInterface::ShowMessage(WindowHandle owner, const std::u16string& caption,
                                  const std::u16string& text, MessageIcon icon)
{
    RunMessageBox(owner, caption, text, icon, false);
}

bool QtUserInterface::AskYesNo(WindowHandle owner, const std::u16string& caption, const std::u16string& text,
                               MessageIcon icon)
{
    // Anything but Yes, Esc included, counts as No.
    return RunMessageBox(owner, caption, text, icon, true) == QMessageBox::Yes;
}

bool QtUserInterface::ChooseFolder(WindowHandle owner, const std::u16string& start, std::u16string& result)
{
    auto* parent = static_cast<QWidget*>(owner);
    const QString startFolder = QString::fromStdU16String(start);
    QString chosen;
    HookState& hook = Hook();
    if (hook.enabled) {
        // The choice is recorded even when it is answered as cancelled.
        hook.folderChoices.push_back({parent, startFolder});
        std::optional<QString> next;
        if (!hook.folders.empty()) {
            next = hook.folders.front();
            hook.folders.pop_front();
        }
        // A queued std::nullopt and an empty queue both cancel, and `result` stays as it was.
        if (!next)
            return false;
        chosen = *next;
    } else {
        std::unique_ptr<QFileDialog> dialog = MakeFolderDialog(parent, startFolder);
        QApplication::setOverrideCursor(Qt::ArrowCursor);
        const bool accepted = dialog->exec() == QDialog::Accepted;
        QApplication::restoreOverrideCursor();
        // The chosen folder is the first selected entry; cancelling, an empty list or an empty
        // path fail without touching `result`.
        if (!accepted || dialog->selectedFiles().isEmpty())
            return false;
        chosen = dialog->selectedFiles().constFirst();
        if (chosen.isEmpty())
            return false;
    }
    result = chosen.toStdU16String();
    return true;
}

WindowHandle QtUserInterface::OpenProgress(WindowHandle owner, const std::u16string& title)
{
    auto progress = std::make_unique<ProgressWindow>();
    QDialog* window = progress->ShowProgress(static_cast<QWidget*>(owner));
    // When the template cannot be built the unshown ProgressWindow is dropped here and its
    // destructor has nothing to close.
    if (!window)
        return nullptr;
    // An empty title keeps the "Zaczekaj ..." title ShowProgress set.
    if (!title.empty())
        window->setWindowTitle(QString::fromStdU16String(title));
    // The dialog pointer is both the map key and the handle the caller passes back.
    m_progress[window] = std::move(progress);
    return window;
}

void QtUserInterface::SetProgressLine(WindowHandle progress, int lineId, const std::u16string& text)
{
    const auto it = m_progress.find(static_cast<QWidget*>(progress));
    // A handle not in the map, closed or never opened, is ignored.
    if (it != m_progress.end())
        it->second->SetLine(lineId, QString::fromStdU16String(text));
}

void QtUserInterface::CloseProgress(WindowHandle progress)
{
    // Erasing destroys the ProgressWindow, whose destructor removes its property and deletes the
    // dialog; an unknown handle erases nothing.
    m_progress.erase(static_cast<QWidget*>(progress));
}

void QtUserInterface::KeepAlive()
{
    PumpMessages();
}

void QtUserInterface::SetWaitCursor(bool on)
{
    // Each call with true must be matched by one with false, since Qt keeps override cursors as a
    // stack.
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void MessageBoxHook::Enable(bool on)
{
    Hook().enabled = on;
}

bool MessageBoxHook::Enabled()
{
    return Hook().enabled;
}

void MessageBoxHook::SetNextAnswer(QMessageBox::StandardButton answer)
{
    Hook().answers.push_back(answer);
}

void MessageBoxHook::SetNextFolder(std::optional<QString> folder)
{
    Hook().folders.push_back(std::move(folder));
}

const std::vector<ShownMessageBox>& MessageBoxHook::Shown()
{
    return Hook().shown;
}

const std::vector<ShownFolderChoice>& MessageBoxHook::FolderChoices()
{
    return Hook().folderChoices;
}

std::vector<QString> MessageBoxHook::Texts()
{
    std::vector<QString> texts;
    for (const ShownMessageBox& box : Hook().shown)
        texts.push_back(box.text);
    return texts;
}

// Leaves the enabled flag as it is.
void MessageBoxHook::Clear()
{
    HookState& hook = Hook();
    hook.answers.clear();
    hook.folders.clear();
    hook.shown.clear();
    hook.folderChoices.clear();
}

} // namespace kmjpk
