#pragma once
// The fields of the estimating product's tables whose values name picture files.

#include <QString>

// Raises kv::Error, as the table reader does for a damaged table, when a table that the
// statement reads (its tables found in folder, as the statement's query finds them) has a field
// naming picture files (SectionName, LogoImage, MatImage1, MatImage2, DrwName, DrwExt) that is
// not a text field the reader reads: such a field reads blank whatever it holds, and every
// picture of the folder would look unused. A table that cannot be read, or lacks the field, is
// left to the statement.
void CheckPictureNameFields(const QString& folder, const QString& statement);
