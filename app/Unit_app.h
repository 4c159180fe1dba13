#pragma once
// Start-up and shutdown steps of the main program that need no window.
#include "catalog/PubAccess.h"

#include <QString>

namespace startup {

// Page style constants used by every generated HTML page.
extern const QString tableStyle;
extern const QString cellStyle;
extern const QString rowStyle;

// Identity of the single running instance: the program's GUID and the user.
QString singleInstanceName();

// Before any window: the empty catalog template must be there, the program
// folder writable, the catalog present (made from the template when missing)
// and readable as a catalog; then the run times are written. Shows the
// message of any problem; false means the program must stop.
bool prepareProgramFolder(bool recordRunTimes = true);

// Makes the catalog file from the template; never replaces an existing
// catalog (another program may have made it a moment ago). False on failure.
bool createCatalogFromTemplate(const QString &templatePath, const QString &catalogPath);

// Tells the user what an upgrade of the catalog means for them: once, on the
// run that added the diagram tables, that imported models must be refreshed.
void tellSchemaUpgrade(const SchemaUpgrade &upgrade);

// The work folder exists and is private to the user; false when it cannot be made so.
bool ensureWorkFolder();
// Deletes the plain files of the work folder (sub-folders and "Thumbs.db" stay).
void emptyWorkFolder();
// Closes the catalog connection and compacts the catalog; failures are ignored.
void closeAndCompactCatalog();

} // namespace startup
