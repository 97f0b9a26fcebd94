#pragma once
// Writes a data folder with one large project for the whole-run benchmarks: a Product table of
// the size asked for, its pictures spread over the project's Graphics folder and Shared in
// fixed proportions, and small tables for the other pages. Every figure grows with the rows, so
// runs of several sizes can be compared per row.

#include <QString>

namespace kv::bench {

struct RunDataOptions {
    int products = 100000;    // Product rows
    int sharedFiles = 100000; // files in Shared (at least the ones the rows name there)
};

// What was written, for the benchmark's printout.
struct RunDataSummary {
    QString longName;      // the project's entry in the project box
    QString shortName;     // its folder under Projects
    int graphicsFiles = 0; // files in the project's Graphics folder
    int sharedFiles = 0;   // files in Shared
};

// Raises kv::Error when the folder cannot be written.
RunDataSummary MakeRunDataFolder(const QString& path, const RunDataOptions& options);

} // namespace kv::bench
