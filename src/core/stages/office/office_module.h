#pragma once
#include <QString>

namespace qm {
namespace office {
class Module;
}

// The LibreOffice layer, loaded once per process: from QM_OFFICE_MODULE when that
// is set ("none" hides the layer), else beside the executable (build tree, portable
// copy), else from the installation. Null when it cannot be loaded; `error` then
// says why.
office::Module* LoadOfficeModule(QString* error = nullptr);

// A helper program installed beside the loaded layer; empty when it is not loaded.
QString OfficeHelperPath(const QString& name);

}  // namespace qm
