#include "zqPdfEditor.h"

int zqPdfEditor::AttachLabels(std::vector<std::vector<std::string>>& /*rows*/)
{
    return 1;
}
