#include "zqPdfEditor.h"

#include "ReportGlobals.h"
#include "zkGlobals.h"

int zqPdfEditor::AddViews()
{
    zkGlobals::RemoveFile(g_sUsrProfileDir + L"/_zqt_pdf_views_temp_.txt");
    return 1;
}
