#pragma once
// "DANE_DLG" ("Dane Firmy - Uzupełnienie"): the single record of the
// program's own table JPK_DANE (Id 1) next to the tax number, REGON, town and
// postal code of the warehouse system's KONFIGURACJA_FIRMY. Column n of the
// dialog's select is bound to control 101 + n; OK writes the record back
// after its checks and after asking when somebody else changed it.
#include "base/WideBuffer.h"
#include "companydata/CompanyDataRecord.h"
#include "companydata/FieldBinding.h"
#include "ui/Dialogs.h"

#include <QColor>

#include <string>
#include <vector>

class QWidget;

namespace kmjpk {

class CompanyDataDialog : public DialogProcedure
{
  public:
    // `headerColour` paints the fields every JPK header needs (tax-office
    // code, name, e-mail): the main window's first colour pair.
    explicit CompanyDataDialog(QColor headerColour = QColor(0xFF, 0xFF, 0x80));
    ~CompanyDataDialog() override;

    void OnInitDialog() override;
    void OnCommand(int controlId) override;
    void OnDestroy() override;

    // Runs "DANE_DLG" owned by `owner`: 1 after a save, 2 otherwise.
    int Run(QWidget* owner);

    bool ReadOnly() const { return m_readOnly; }
    bool NoRecord() const { return m_noRecord; }
    const WideBuffer& Columns() const { return m_columns; }
    const std::vector<FieldBinding>& Bindings() const { return m_bindings; }
    // The UPDATE text of the last save attempt (with the bracketed names).
    const std::u16string& LastUpdateText() const { return m_lastUpdate; }

  private:
    void Save();
    bool Ask(const char16_t* text, int focusControl);
    void Focus(int controlId);

    QColor m_headerColour;
    std::u16string m_statement;
    WideBuffer m_rows;
    WideBuffer m_columns;
    std::vector<FieldBinding> m_bindings;
    bool m_readOnly = false;
    bool m_noRecord = false;
    std::u16string m_lastUpdate;
};

// The main window's "Uzupełnienie informacji" (control 201): the dialog on
// the open company database, owned by `mainWindow`. The result is not used.
void OpenCompanyDataDialog(QWidget* mainWindow, QColor headerColour);

} // namespace kmjpk
