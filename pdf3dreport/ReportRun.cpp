#include "ReportRun.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QString>
#include <QtGlobal>

#include <sys/stat.h>

#include "CLocaleScope.h"
#include "FileCloser.h"
#include "ReportGlobals.h"
#include "ReportParams.h"
#include "ReportStart.h"
#include "zkGlobals.h"

namespace {

// The run never shows a window. On the platform of the desktop the toolkit
// aborts when DISPLAY names no server (a closed ssh -X session, a service
// started from a desktop); the offscreen platform needs none. A platform the
// caller chose explicitly is kept.
void UseOffscreenPlatform()
{
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    if (!chosen || !*chosen)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

QtMessageHandler previousMessageHandler = nullptr;

// QStandardPaths warns about the per-user folders the toolkit keeps its own
// state in (XDG_RUNTIME_DIR unset, a runtime folder with the wrong owner or
// permissions); the run uses none of them, and a successful run prints nothing
// on standard error. Every other message goes on to the toolkit's handler.
void QuietMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: ")))
        return;
    previousMessageHandler(type, context, message);
}

} // namespace

int RunReport(int argc, char** argv)
{
    UseOffscreenPlatform();
    previousMessageHandler = qInstallMessageHandler(QuietMessageHandler);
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
