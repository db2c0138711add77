#pragma once

#include "store/QBDocumentVersion.h"
#include "window/QBStandardTableCellView.h"

#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

// The row of one version waiting to be merged: its title and date, a busy indicator
// while it is fetched or merged (with the step as tool tip), and a button that shows the
// error of a failed one.
class QBDocumentVersionCell : public QBStandardTableCellView {
    Q_OBJECT
public:
    explicit QBDocumentVersionCell(QWidget* parent = nullptr);

    const QBDocumentVersionPtr& version() const { return version_; }
    void setVersion(const QBDocumentVersionPtr& version);
    // Reads the version's status again (the panel calls it when the handler announces a change).
    void updateUI();
    void showError();

    QProgressBar* activityIndicator() const { return activityIndicator_; }
    QToolButton* errorButton() const { return errorButton_; }
    bool isAnimating() const { return activityIndicator_->isVisibleTo(this); }

private:
    QBDocumentVersionPtr version_;
    QLabel* titleLabel_;
    QProgressBar* activityIndicator_;
    QToolButton* errorButton_;
};
