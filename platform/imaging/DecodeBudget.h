#pragma once
// The memory a decoder may take beside the picture it makes, tied to that picture's size.

#include <QtGlobal>

#include <algorithm>

namespace kv {

// Below this every decode is allowed what it needs: the working memory of a thumbnail of any
// ordinary photograph.
constexpr qint64 MinDecodeBudgetBytes = qint64(256) << 20;

// Four times the finished picture covers what a real file needs (a progressive JPEG's
// coefficients take at most twice its pixels, a JPEG 2000 decoder four bytes a sample); more is
// asked only by a file whose header describes something its data does not.
inline qint64 DecodeBudgetBytes(qint64 finishedPictureBytes) {
    return std::max(MinDecodeBudgetBytes, 4 * finishedPictureBytes);
}

} // namespace kv
