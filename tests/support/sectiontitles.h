#pragma once

class QLabel;
class QString;
class QWidget;
class SectionTitle;

// A chart section's title as both patient windows must show it: as typed ("&" is no access key),
// on one line (a title longer than its label ends with an ellipsis and is whole as the label's
// tool tip), the box named after it for screen readers, and its print icon named and tipped
// after it. Fails the running test through QTest; the caller stops when QTest::currentTestFailed().
void checkSectionTitle(const SectionTitle *title, QWidget *box, const QLabel *icon,
                       const QString &text);
