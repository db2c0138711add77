#pragma once

#include <QString>
#include <functional>

namespace BenchDocuments {
// The document named fileName in the temporary folder. With
// ZV_KEEP_BENCH_FILES set, a document left there by an earlier run is used as
// it stands (its path is printed); otherwise, or when there is none, write
// makes it (beside it first, renamed into place only once complete). Empty
// when writing fails.
QString keptDocument(const QString& fileName, const std::function<bool(const QString& path)>& write);
} // namespace BenchDocuments
