#pragma once
// The foundation library's one-line error report: logs "<category> <message>" at level ERROR
// through the application logger. Null texts count as empty; never throws.

void utReportError(const char* category, const char* message);
