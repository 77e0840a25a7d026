#pragma once
// The three reports stored among the resources ("RAP1" .. "RAP3", report
// files of the engine's own format), opened with the chosen period.

#include "base/UserInterface.h"

#include <array>
#include <string>

namespace kmjpk {

using ReportParameters = std::array<std::u16string, 7>;

// The seven values for a company database and a month: the database as it
// was attached, month "%d", year "%d", first day "%04d-%02d-01", last day,
// "0" and "".
ReportParameters MakeReportParameters(const std::u16string& database, int year, int month);

// How many numbered names ("tmp_rap%d_xxx_%d.sfm") are tried after
// "tmp_rap%d.sfm" before giving up.
inline constexpr int kReportFileNameTries = 1000;

// Writes resource "RAP<n>" byte for byte to a new file in the current
// directory: "tmp_rap<n>.sfm", or the first numbered name that can be
// created. False when the resource is missing or empty (silently), when no
// name could be created (after a message owned by `owner`), or when not
// every byte was written (the partial file stays). `fileName` gets the name.
bool WriteReportTemplate(WindowHandle owner, int reportNumber, std::string& fileName);

// Writes the template, opens it in a report window of the engine owned by
// `owner` and deletes the file when the call returns. True when the file
// was handed to the engine.
bool OpenEmbeddedReport(WindowHandle owner, int reportNumber, const ReportParameters& parameters);

// The same report rendered by the engine into a PDF file; true when done.
bool RenderEmbeddedReport(int reportNumber, const ReportParameters& parameters,
                          const std::u16string& pdfPath);

} // namespace kmjpk
