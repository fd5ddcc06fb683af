// The order people expect of names with numbers in them, for lists of ports and files.
#pragma once

#include <QString>

// True when A sorts before B with runs of digits compared by value ("ttyS2" before "ttyS10").
bool NaturalLess(const QString& A, const QString& B);
