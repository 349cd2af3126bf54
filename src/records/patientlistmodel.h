#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QByteArrayView>
#include <vector>

class QFontMetrics;

// The rows of the patient list, kept compact: a million patients as a list of strings took
// 142 MB; here a row costs its number, one offset and its names in UTF-8. The text of a row is
// made when the view asks for it: the number, the separator and "first middle last".
class PatientListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // A list being filled; handed to the model whole.
    class Rows
    {
    public:
        explicit Rows(QChar separator = QLatin1Char('-'));
        // keyField: which name the list is ordered by (0 none, 1 first, 3 last).
        void setOrderKey(int keyField) { m_keyField = keyField; }
        // The names as the database holds them, in UTF-8.
        void append(qint64 id, QByteArrayView first, QByteArrayView middle, QByteArrayView last);
        size_t size() const { return m_ids.size(); }
        // Puts rows whose order key holds letters outside ASCII where a comparison without
        // regard to case puts them; the database's order already holds for all other rows.
        void orderIgnoringCase();

    private:
        friend class PatientListModel;
        QString key(size_t row) const;

        QChar m_separator;
        int m_keyField = 0;
        std::vector<qint64> m_ids;
        std::vector<quint32> m_offsets{0};
        QByteArray m_names;
        std::vector<quint32> m_keyStart, m_keyLength; // only while ordered by a name
        std::vector<size_t> m_unusual;                // rows whose key is not plain ASCII
    };

    explicit PatientListModel(QObject *parent = nullptr);

    void setRows(Rows rows);
    void clear();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    QString text(int row) const;
    qint64 patientId(int row) const { return m_rows.m_ids[size_t(row)]; }

    // The memory its rows hold, in bytes.
    size_t bytes() const;

    // The width in pixels of the widest row text followed by two blanks; 0 for no rows.
    int widestRowWidth(const QFontMetrics &fm) const;

private:
    Rows m_rows;
};
