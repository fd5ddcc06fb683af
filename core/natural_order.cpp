#include "core/natural_order.h"

bool NaturalLess(const QString& A, const QString& B)
{
    qsizetype I = 0, J = 0;
    while (I < A.size() && J < B.size()) {
        if (A[I].isDigit() && B[J].isDigit()) {
            // Compare the two digit runs by value: skip leading zeros, then the longer run is
            // the larger number, and runs of equal length compare digit by digit.
            while (I < A.size() && A[I] == u'0')
                ++I;
            while (J < B.size() && B[J] == u'0')
                ++J;
            qsizetype EndA = I, EndB = J;
            while (EndA < A.size() && A[EndA].isDigit())
                ++EndA;
            while (EndB < B.size() && B[EndB].isDigit())
                ++EndB;
            if (EndA - I != EndB - J)
                return EndA - I < EndB - J;
            const int Order =
                QStringView(A).mid(I, EndA - I).compare(QStringView(B).mid(J, EndB - J));
            if (Order != 0)
                return Order < 0;
            I = EndA;
            J = EndB;
            continue;
        }
        if (A[I] != B[J])
            return A[I] < B[J];
        ++I;
        ++J;
    }
    if (I < A.size() || J < B.size())
        return J < B.size(); // the one that ran out first is a prefix of the other
    return A < B;            // equal by value ("a01", "a1"): keep a stable, total order
}
