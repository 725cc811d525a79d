#pragma once
// The table of the fastening library dialog that shows and edits the library
// prototypes of one kind: name, diameter, length, force and, for fasteners,
// a colour swatch.

#include <QList>
#include <QTableWidget>

class QColorButton;
class QPixmap;
class kyFixtureLibrary;
class kyThroughConnectionTerm;

class kyLibraryTable : public QTableWidget
{
    Q_OBJECT
public:
    explicit kyLibraryTable(int kind);
    ~kyLibraryTable() override;

    // Refills the rows from the open scene's library (empty without one).
    void fillFromLibrary();
    int kind() const { return m_kind; }
    int selectedRow() const { return m_selectedRow; }
    const QList<QColorButton*>& colorButtons() const { return m_buttons; }

public slots:
    void onPressed();
    void onCellClicked(int row, int column);
    void onCellChanged(int row, int column);

private:
    // The library position of the kind's current prototype, -1 when none.
    int currentPosition(const kyFixtureLibrary& library) const;
    // Keeps the prototype at the position as it is before its first change
    // since the last apply, for Close.
    static void backUp(kyFixtureLibrary& library, int position);
    void paintSwatch(uint32_t argb);

    int m_kind;
    int m_selectedRow = -1;
    bool m_updating = false;
    QPixmap* m_swatch;
    QList<QColorButton*> m_buttons;
};
