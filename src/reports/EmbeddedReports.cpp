/*
 * Turns a month into the engine's seven report values and writes an embedded report template to a
 * fresh file in the current directory. The engine then opens that file in a window or renders it
 * to PDF. The file is deleted once the engine call returns.
 */
#include "reports/EmbeddedReports.h"

#include "base/Calendar.h"
#include "base/ResourceData.h"
#include "base/Text.h"
#include "platform/CodePage.h"
#include "reports/ReportEngine.h"
#include "session/AppGlobals.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace kmjpk {
namespace {

// A new file, failing when the name exists; -1 then.
int CreateNew(const std::string& name)
{
    // O_EXCL makes the call fail on an existing name, so no existing file is overwritten.
    return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
}

bool WriteAll(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as failure, so the loop cannot spin forever.
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

ReportParameters MakeReportParameters(const std::u16string& database, int year, int month)
{
    ReportParameters p;
    p[0] = database;
    // The month is unpadded here ("4") but zero-padded inside the two day strings ("04").
    p[1] = FormatText(u"%d", month);
    p[2] = FormatText(u"%d", year);
    p[3] = FormatText(u"%04d-%02d-01", year, month);
    p[4] = FormatText(u"%04d-%02d-%02d", year, month, DaysInMonth(month, year));
    p[5].assign(1, u'0');
    p[6].clear();
    return p;
}

bool WriteReportTemplate(WindowHandle owner, int reportNumber, std::string& fileName)
{
    WideBuffer bytes(1);
    if (!LoadResourceData(bytes, "RAP" + std::to_string(reportNumber)) || bytes.Count() == 0)
        return false;
    fileName = "tmp_rap" + std::to_string(reportNumber) + ".sfm";
    int fd = CreateNew(fileName);
    // Up to kReportFileNameTries numbered names follow the plain one, "_xxx_1" through
    // "_xxx_1000", so at most 1001 names are tried.
    for (int counter = 1; fd < 0 && counter <= kReportFileNameTries; ++counter) {
        fileName = "tmp_rap" + std::to_string(reportNumber) + "_xxx_" + std::to_string(counter) + ".sfm";
        fd = CreateNew(fileName);
    }
    if (fd < 0) {
        Ui().ShowMessage(
            owner, Globals().caption,
            FormatText(u"Nie można utworzyć pliku tymczasowego raportu: tmp_rap%d.sfm ...", reportNumber),
            MessageIcon::Warning);
        return false;
    }
    const bool written =
        WriteAll(fd, static_cast<const uint8_t*>(bytes.Data()), static_cast<size_t>(bytes.Count()));
    // A failing close also makes the template count as not written.
    const bool closed = ::close(fd) == 0;
    return written && closed;
}

bool OpenEmbeddedReport(WindowHandle owner, int reportNumber, const ReportParameters& parameters)
{
    std::string fileName;
    if (!WriteReportTemplate(owner, reportNumber, fileName))
        return false;
    TabuOpenReport(owner, Utf8ToUtf16(fileName), parameters);
    // The file is removed whatever the engine answered, and true is returned even then.
    std::remove(fileName.c_str());
    return true;
}

bool RenderEmbeddedReport(int reportNumber, const ReportParameters& parameters, const std::u16string& pdfPath)
{
    std::string fileName;
    if (!WriteReportTemplate(nullptr, reportNumber, fileName))
        return false;
    const int done = TabuCreateResult(Utf8ToUtf16(fileName), pdfPath, parameters);
    std::remove(fileName.c_str());
    return done != 0;
}

} // namespace kmjpk
