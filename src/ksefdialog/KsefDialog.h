#pragma once
// "KSEF_DLG" ("Numery KSeF"): the chosen month's sales and purchase invoices
// with the KSeF number or marker each carries. "Importuj ..." reads KSeF's
// files (one or more files, or a folder) and stores what matches; a selected
// invoice gets a number typed by hand, a marker (OFF, BFK, DI) or neither,
// stored with the source "ręcznie". Without the update right on JPK_KSEF the
// dialog only shows. All work goes through the KSeF layer (src/ksef) on the
// open company connection; messages go through the installed UserInterface.
//
// Controls: 100 the month's caption, 101 the invoices, 102 "bez numeru",
// 105 kind (number, OFF, BFK, DI, none), 103 the number, 104 "Zapisz",
// 106 the outcome of the last import, 107 "Importuj ...", 2 "Zamknij".

#include "ksef/KsefStore.h"
#include "ui/Dialogs.h"

#include <QColor>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace kmjpk {

class MaskedEdit;

// What "Importuj ..." chose: files or one folder (UTF-8 paths); empty when
// cancelled. Tests install their own chooser; nullptr restores the file
// dialogs.
using KsefFileChooser = std::function<std::vector<std::string>(QWidget* owner)>;
void SetKsefFileChooser(KsefFileChooser chooser);

class KsefDialog : public DialogProcedure
{
  public:
    // `missingColour` marks the invoices that have neither number nor
    // marker: the main window's first colour pair.
    KsefDialog(int year, int month, QColor missingColour = QColor(0xFF, 0xFF, 0x80));
    ~KsefDialog() override;

    void OnInitDialog() override;
    void OnCommand(int controlId) override;
    void OnDestroy() override;

    // Runs "KSEF_DLG" owned by `owner`; 2 when closed.
    int Run(QWidget* owner);

    bool ReadOnly() const { return m_readOnly; }
    // The invoices shown, in the order of the list.
    const std::vector<KsefDocument>& Shown() const { return m_shown; }
    const KsefImportResult& LastImport() const { return m_lastImport; }

  private:
    void Reload(int32_t keepDocument);
    void Fill(int32_t keepDocument);
    void SelectionChanged();
    void KindChanged();
    void Save();
    void Import();
    const KsefDocument* Selected() const;

    int m_year;
    int m_month;
    QColor m_missingColour;
    bool m_readOnly = false;
    std::vector<KsefDocument> m_all;
    std::vector<KsefDocument> m_shown;
    KsefImportResult m_lastImport;
    std::unique_ptr<MaskedEdit> m_numberEdit;
};

// The main window's "Numery KSeF" (control 404): the dialog for the month
// of the main window on the open company database.
void OpenKsefDialog(QWidget* mainWindow, int year, int month, QColor missingColour);

} // namespace kmjpk
