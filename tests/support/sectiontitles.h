#pragma once

class QLabel;
class QString;
class QWidget;

// A chart section's title as both patient windows must show it: as typed ("&" is no access key),
// the box named after it for screen readers, and its print icon named and tipped after it.
// Fails the running test through QTest; the caller stops when QTest::currentTestFailed().
void checkSectionTitle(const QLabel *title, QWidget *box, const QLabel *icon, const QString &text);
