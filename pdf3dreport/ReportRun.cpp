#include "ReportRun.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <QApplication>

#include <sys/stat.h>

#include "CLocaleScope.h"
#include "FileCloser.h"
#include "ReportGlobals.h"
#include "ReportParams.h"
#include "ReportStart.h"
#include "zkGlobals.h"

namespace {

// The toolkit aborts without a display; the report needs none, so a machine
// without one (servers, CI) gets the offscreen platform.
void UseOffscreenPlatformWithoutDisplay()
{
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

} // namespace

int RunReport(int argc, char** argv)
{
    UseOffscreenPlatformWithoutDisplay();
    QApplication app(argc, argv); // may take its own options out of argv

    if (argc < 5)
        return kStatusNotStarted;

    const std::wstring u3dPath = zkGlobals::encodeString1(argv[1], kReportCodePage);
    const std::wstring paramPath = zkGlobals::encodeString1(argv[2], kReportCodePage);
    const std::wstring pdfPath = zkGlobals::encodeString1(argv[3], kReportCodePage);
    g_sUsrProfileDir = zkGlobals::encodeString1(argv[4], kReportCodePage);

    ReportParams params;
    {
        FilePtr file(std::fopen(zkGlobals::decodeString1(paramPath, kReportCodePage).c_str(), "r"));
        // A folder opens for reading on Linux but holds no parameters.
        struct stat info = {};
        if (!file || ::fstat(::fileno(file.get()), &info) != 0 || S_ISDIR(info.st_mode))
            return kStatusNotStarted;
        CLocaleScope decimalPoint;
        params = ReadReportParams(file.get());
    }

    auto editor = StartReport(params, u3dPath);
    editor->AddViews();
    editor->SavePdf(pdfPath);
    zkGlobals::RemoveFile(u3dPath);
    zkGlobals::RemoveFile(paramPath);
    return kStatusReportRun;
}
