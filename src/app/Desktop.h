#pragma once
// What the window program adds around the commands it shares with the batch
// tool: the check of every JPK file before it is saved, the question before
// a file already there is replaced, Qt's own dialogs in Polish, and an end
// on a termination signal that is as clean as closing the window.

#include <string>

class QWidget;

namespace kmjpk {

// Installs the schema check of the finished JPK file (the same check the
// batch tool installs; an invalid file asks "Zapisać plik mimo błędów?")
// and, after it, the question "Plik %s już istnieje.\nZastąpić go?" when the
// target exists. No to either: nothing is written and the old file stays.
void InstallWindowSaveCheck();
void UninstallWindowSaveCheck();

// The target a writer's temporary file ("<target>.<pid>.part") stands for;
// empty when the name has not that form.
std::string TargetOfTemporaryFile(const std::string& temporary);

// Loads Qt's own Polish translations (the standard dialogs: folder chooser,
// print and save dialogs, buttons) into the application. False when they are
// not installed.
bool LoadQtTranslations();

// SIGTERM, SIGINT and SIGHUP end the window program as if its window were
// closed and the exit question answered Yes (MainWindow::Terminate). The
// signal only leaves a note; the window acts on it from its event loop.
void InstallTerminationHandler();
void UninstallTerminationHandler();

} // namespace kmjpk
