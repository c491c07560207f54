// Fuzzes the two sparse matrix readers: arbitrary bytes as a cell matrix record and as a
// row-compressed record, in binary and in text mode, for float and double values.
//
// Input: the first byte picks the matrix (bit 0: cell or row-compressed, bit 1: float or
// double, bit 2: paged or flat cells) and the mode (bit 3: binary or text); the rest is the
// stream. A load that succeeds must leave a matrix whose invariants hold (cells inside the
// matrix, row ends ascending to the cell count), which its products then rely on; a refused
// load must leave the empty matrix. A successful binary load must save back the same bytes
// that it consumed.
#include <UT/UT_IStream.h>
#include <UT/UT_SparseMatrixCSRT.h>
#include <UT/UT_SparseMatrixT.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

namespace
{
void check(bool ok)
{
    if (!ok)
        std::abort();
}

template <typename M> void fuzzCells(const uint8_t* data, size_t size, bool binary)
{
    using T = typename M::value_type;
    M m(3, 3);
    m.appendCell(1, 1, T(2));
    UT_IStream is(data, int64_t(size), binary);
    if (!m.load(is))
    {
        check(m.getNumRows() == 0 && m.getNumCols() == 0 && m.getNumCells() == 0);
        return;
    }
    for (int32_t k = 0; k < m.getNumCells(); ++k)
    {
        check(m.cell(k)->row >= 0 && m.cell(k)->row < m.getNumRows());
        check(m.cell(k)->col >= 0 && m.cell(k)->col < m.getNumCols());
    }
    if (binary)
    {
        std::ostringstream os;
        m.save(os);
        const std::string out = os.str();
        check(out.size() <= size && std::memcmp(out.data(), data, out.size()) == 0);
    }
    if (m.getNumRows() <= 4096 && m.getNumCols() <= 4096)
    {
        UT_VectorT<T> x(0, m.getNumCols() - 1), y(0, m.getNumRows() - 1);
        x.clearValues();
        m.multiplyVector(x, y);
    }
}

template <typename T> void fuzzRows(const uint8_t* data, size_t size, bool binary)
{
    UT_SparseMatrixCSRT<T> m(2, 2);
    UT_IStream is(data, int64_t(size), binary);
    const bool ok = m.load(is);
    const auto& offsets = m.getRowOffsets();
    check(offsets.size() == m.getNumRows() + 1 && offsets[0] == 0);
    check(offsets[m.getNumRows()] == m.getNumCells());
    if (!ok)
    {
        check(m.getNumRows() == 0 && m.getNumCols() == 0 && m.getNumCells() == 0);
        return;
    }
    for (int64_t i = 0; i < m.getNumRows(); ++i)
        check(offsets[i] <= offsets[i + 1]);
    for (int64_t k = 0; k < m.getNumCells(); ++k)
        check(m.cell(k)->column >= 0 && m.cell(k)->column < m.getNumCols());
    if (binary)
    {
        std::ostringstream os;
        m.save(os);
        const std::string out = os.str();
        check(out.size() <= size && std::memcmp(out.data(), data, out.size()) == 0);
    }
    if (m.getNumRows() <= 4096 && m.getNumCols() <= 4096)
    {
        UT_VectorT<T> x(0, m.getNumCols() - 1), y(0, m.getNumRows() - 1);
        x.clearValues();
        m.multiplyVector(x, y);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t pick = data[0];
    const bool binary = (pick & 8) == 0;
    ++data;
    --size;
    if ((pick & 1) == 0)
    {
        if (pick & 2)
            (pick & 4) ? fuzzCells<UT_SparseMatrixT<double, true>>(data, size, binary)
                       : fuzzCells<UT_SparseMatrixT<double, false>>(data, size, binary);
        else
            (pick & 4) ? fuzzCells<UT_SparseMatrixT<float, true>>(data, size, binary)
                       : fuzzCells<UT_SparseMatrixT<float, false>>(data, size, binary);
    }
    else if (pick & 2)
        fuzzRows<double>(data, size, binary);
    else
        fuzzRows<float>(data, size, binary);
    return 0;
}
