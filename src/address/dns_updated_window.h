#pragma once

#include "address/bulk_lookup.h"

#include <QDialog>

#include <vector>

class QPushButton;

namespace kestrel {

class FlexGrid;

// "Updated Hosts": the addresses that a retest resolved after they had
// failed before, with their new names.
class frmDNSUpdated : public QDialog {
    Q_OBJECT
public:
    explicit frmDNSUpdated(QWidget* parent = nullptr);

    // Fills the list and shows the window modally until it is closed.
    void Updated(const std::vector<UpdatedHost>& hosts);

    FlexGrid* flxDNS;
    QPushButton* cmdClose;
};

} // namespace kestrel
