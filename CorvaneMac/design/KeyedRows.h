#pragma once

#include <QBoxLayout>
#include <QHash>
#include <QList>
#include <QWidget>

#include <type_traits>

// The rows of a list, one per item and in the list's order, in a column that holds nothing else.
// Each refresh keeps a row by its item's key: the n-th item of a key takes the row that the n-th
// item of that key had (a repeated key keeps its own row, by position) and is given the item again;
// a new item gets a new row; a row whose item went is deleted. A row is a widget pointer, or a
// value whose widget() is the widget in the column (such a row may swap its widget in the column
// itself); a new row's widget is not in the column yet. Position i of the rows is item i of the
// last refresh.
template <typename Key, typename Row>
class KeyedRows {
public:
    KeyedRows() = default;
    KeyedRows(const KeyedRows&) = delete;
    KeyedRows& operator=(const KeyedRows&) = delete;

    // The column the rows stand in, set once before the first refresh, and how they stand in it.
    void setColumn(QBoxLayout* column, Qt::Alignment alignment = {})
    {
        m_column = column;
        m_alignment = alignment;
    }

    // `make(item)` gives a new row; `update(row, item)` gives a kept row its item again.
    template <typename Item, typename KeyOf, typename Make, typename Update>
    void sync(const QList<Item>& items, KeyOf keyOf, Make make, Update update)
    {
        QHash<Key, QList<Row>> before;
        for (qsizetype position = 0; position < m_rows.size(); ++position)
            before[m_keys[position]].append(m_rows[position]);
        QList<Key> keys;
        QList<Row> rows;
        keys.reserve(items.size());
        rows.reserve(items.size());
        for (const Item& item : items) {
            Key key = keyOf(item);
            auto kept = before.find(key);
            Row row;
            if (kept != before.end() && !kept->isEmpty()) {
                row = kept->takeFirst();
                update(row, item);
                place(widgetOf(row), int(rows.size()));
            } else {
                row = make(item);
                m_column->insertWidget(int(rows.size()), widgetOf(row), 0, m_alignment);
            }
            keys.append(std::move(key));
            rows.append(row);
        }
        for (const QList<Row>& gone : std::as_const(before)) {
            for (const Row& row : gone)
                delete widgetOf(row);
        }
        m_keys = std::move(keys);
        m_rows = std::move(rows);
    }

    qsizetype size() const { return m_rows.size(); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    const QList<Row>& rows() const { return m_rows; }
    Row& operator[](qsizetype position) { return m_rows[position]; }
    const Row& operator[](qsizetype position) const { return m_rows[position]; }
    // The first row of the key; an empty row when none has it.
    Row value(const Key& key) const
    {
        const qsizetype position = m_keys.indexOf(key);
        return position < 0 ? Row() : m_rows[position];
    }

    static QWidget* widgetOf(const Row& row)
    {
        if constexpr (std::is_pointer_v<Row>)
            return row;
        else
            return row.widget();
    }

private:
    // Moves a kept row's widget to `position`. The rows before it are in place already, so a widget
    // found there is where it belongs: a long list that keeps its order is never searched. Rows on
    // their way out drift to the end.
    void place(QWidget* widget, int position)
    {
        if (const QLayoutItem* item = m_column->itemAt(position); item && item->widget() == widget)
            return;
        m_column->removeWidget(widget);
        m_column->insertWidget(position, widget, 0, m_alignment);
    }

    QBoxLayout* m_column = nullptr;
    Qt::Alignment m_alignment;
    QList<Key> m_keys;
    QList<Row> m_rows;
};
