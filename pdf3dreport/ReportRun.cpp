#include "ReportRun.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QString>
#include <QtGlobal>

#include "CLocaleScope.h"
#include "FileCloser.h"
#include "RegularFile.h"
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
    // A file size limit or a reader that leaves makes a write fail, which the
    // run handles, instead of ending it with the report cut off.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);

    UseOffscreenPlatform();
    previousMessageHandler = qInstallMessageHandler(QuietMessageHandler);
    // The toolkit sees the program's name only: a path such as a profile
    // folder named "-reverse" is the run's, never one of the toolkit's options.
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    QApplication app(toolkitArgc, toolkitArgv);

    if (argc < 5)
        return kStatusNoReport;

    const std::wstring u3dPath = zkGlobals::encodeString1(argv[1], kReportCodePage);
    const std::wstring paramPath = zkGlobals::encodeString1(argv[2], kReportCodePage);
    const std::wstring pdfPath = zkGlobals::encodeString1(argv[3], kReportCodePage);
    g_sUsrProfileDir = zkGlobals::encodeString1(argv[4], kReportCodePage);

    ReportParams params;
    {
        // Only a regular file holds parameters; a named pipe is never waited on.
        FilePtr file = OpenRegularStream(zkGlobals::decodeString1(paramPath, kReportCodePage));
        if (!file)
            return kStatusNoReport;
        CLocaleScope decimalPoint;
        params = ReadReportParams(file.get());
    }

    auto editor = StartReport(params, u3dPath);
    editor->AddViews();
    // The host may try again, or tell the user, only while it still has the inputs.
    if (!editor->SavePdf(pdfPath))
        return kStatusNoReport;
    zkGlobals::RemoveFile(u3dPath);
    zkGlobals::RemoveFile(paramPath);
    zkGlobals::RemoveFile(ViewsFilePath());
    return kStatusReportRun;
}
