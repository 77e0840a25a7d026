// tabulo-screenshot: a picture of a report window, drawn offscreen, for the
// documentation.
//
//   tabulo-screenshot OUT.png REPORTFILE DATABASE YEAR MONTH
//
// Opens REPORTFILE (e.g. resources/reports/RAP1.rep) on DATABASE for the
// month through the engine's own call, as the program does, and saves the
// report window's picture.
#include "TabuloApi.h"

#include <QApplication>
#include <QDate>
#include <QPixmap>
#include <QWidget>

#include <cstdio>

// Turns the command line into the seven report parameters and opens the report through
// tabu_open_report with an invisible owner widget. It then picks the visible top-level widget that
// this owner parents and saves its grabbed picture to OUT.png. Exit status 2 means bad arguments,
// 1 a report, window or file failure, and 0 success.
int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: tabulo-screenshot OUT.png REPORTFILE DATABASE YEAR MONTH\n");
        return 2;
    }
    // The offscreen platform is chosen unless the environment already names one, so the picture is
    // drawn even with no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int year = QString::fromLocal8Bit(argv[4]).toInt();
    const int month = QString::fromLocal8Bit(argv[5]).toInt();
    // A year or month that is not a number reads as 0, which makes this date invalid and stops
    // with status 2.
    const QDate first(year, month, 1);
    if (!first.isValid()) {
        std::fprintf(stderr, "tabulo-screenshot: bad month\n");
        return 2;
    }
    const std::u16string file = QString::fromLocal8Bit(argv[2]).toStdU16String();
    // Parameter 1 is the database, 2 the month, 3 the year, and 4 and 5 the first and last day.
    // For 2024 and 2, these days are 2024-02-01 and 2024-02-29, since 29 - 1 days are added.
    const std::u16string values[7] = {
        QString::fromLocal8Bit(argv[3]).toStdU16String(),
        QString::number(month).toStdU16String(),
        QString::number(year).toStdU16String(),
        first.toString(QStringLiteral("yyyy-MM-dd")).toStdU16String(),
        first.addDays(first.daysInMonth() - 1).toString(QStringLiteral("yyyy-MM-dd")).toStdU16String(),
        u"0",
        u""};
    QWidget owner;
    tabu_set_fbclient(u"");
    tabu_init();
    if (!tabu_open_report(&owner, 1, file.c_str(), 0, 7, 1, 2, 3, 4, 5, 6, 7, values[0].c_str(),
                          values[1].c_str(), values[2].c_str(), values[3].c_str(), values[4].c_str(),
                          values[5].c_str(), values[6].c_str(), 1, 1, 0, 1, 1)) {
        std::fprintf(stderr, "tabulo-screenshot: the report did not open\n");
        return 1;
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // The report window is a top-level Qt::Window whose parent is the owner. Resizing and
        // processing events first lets its layout settle before the grab.
        if (w->isVisible() && w->parentWidget() == &owner) {
            w->resize(1100, 700);
            QApplication::processEvents();
            if (!w->grab().save(QString::fromLocal8Bit(argv[1]))) {
                std::fprintf(stderr, "tabulo-screenshot: cannot write %s\n", argv[1]);
                return 1;
            }
            tabu_exit();
            return 0;
        }
    }
    std::fprintf(stderr, "tabulo-screenshot: no report window\n");
    return 1;
}
