#pragma once
// The main window "MAIN_DLG": the selected company, the period (year 101,
// month 102, "Korekta" 103, carry-over amount 104) and every command of the
// program. It is a modal dialog and the program's main loop: each command
// runs modally from one of its buttons and returns to it. It paints a band
// with the logo and the version line, and it refuses to close while report
// windows are open.
//
// Start-up creates the object before the dialog and destroys it after; the
// dialog finds it through its "MyProp" property (RunDialog ties them).

#include "jpk/ReportPeriod.h"
#include "ui/Dialogs.h"
#include "ui/MaskedEdit.h"

#include <QColor>
#include <QImage>
#include <QObject>

#include <array>
#include <functional>
#include <memory>
#include <string>

class QUrl;

namespace kmjpk {

// What the exit check asks the report engine: whether its windows let the
// program end, and how many are open.
struct ReportExitCheck
{
    std::function<bool()> canExit;
    std::function<int()> openCount;
};

class MainWindow : public QObject, public DialogProcedure
{
  public:
    // Loads the logo "KALMO_JPG" from the resources and sets up the twelve
    // colours.
    MainWindow();
    ~MainWindow() override;

    // Runs "MAIN_DLG" until the exit check lets it go; 2 then.
    int Run(QWidget* owner = nullptr);

    void OnInitDialog() override;
    void OnCommand(int controlId) override;
    void OnCloseRequest() override;
    void OnDestroy() override;

    // The period as the commands read it from the controls.
    ReportPeriod ReadPeriod() const;
    // The year and month check and the seven report parameters: the company
    // database path, month, year, first and last day, "0" and "". False
    // (after the message, focus on the field) for a bad period.
    bool ReadReportParameters(std::array<std::u16string, 7>& parameters);

    // Fills control 104 from JPK_V7M: the previous month's P_62, else this
    // month's P_39, else empty.
    void FetchCarryOver();
    // The line of control 90, shortened to its width (the whole in the
    // tooltip).
    void ShowClientLibrary(const QString& line);
    // The exit check; true when the dialog was ended.
    bool ConfirmExit();
    // Ends the window as if it were closed and the exit question answered
    // Yes (a termination signal): a command that runs is let finish first.
    void Terminate();

    const QImage& Logo() const { return m_logo; }
    // The colour pairs (0x00BBGGRR values of the system turned into colours);
    // the fourth is the button face of the palette.
    const QColor& Colour(int index) const { return m_colours.at(static_cast<size_t>(index)); }
    MaskedEdit* CarryOverField() const { return m_carryOver.get(); }

    // Where the logo goes inside the band rectangle.
    static QRect LogoRect(const QRect& band);

    // Parts of the system other layers plug in. Without them no report
    // window stops the exit and links open through the desktop.
    static void SetReportExitCheck(ReportExitCheck check);
    // The exit check of the report engine itself (tabu_can_exit and
    // tabu_get_open_count), the one the program installs.
    static ReportExitCheck EngineExitCheck();
    static void SetLinkOpener(std::function<void(const QUrl&)> opener);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void PaintBand();
    void RunCommand(int controlId);
    void ChangeCompany();
    // False (after its message) when the engine has shut the company
    // connection; it is closed then.
    bool DropShutConnection();
    void ShowError(const std::u16string& text, int focusControl);
    int CheckPeriodFields(int& year, int& month);
    void InformationBox();
    void RunJpkCommand(int controlId);
    void UpdateCompanyField();

    std::array<QColor, 12> m_colours;
    QImage m_logo;
    std::unique_ptr<MaskedEdit> m_carryOver;
    bool m_terminating = false;
};

// The maker's name and addresses shown in the window and its information box.
inline constexpr char16_t kMakerName[] = u"KALMO-Soft";
inline constexpr char16_t kMakerWeb[] = u"www.kalmo-soft.pl";
inline constexpr char16_t kMakerLink[] = u"https://www.kalmo-soft.pl/jpk";

} // namespace kmjpk
