#pragma once

#include <QWidget>

#include <memory>

class QBImageView;
class QBTextField;
class ZVLinxoProvider;

// One institution of the bank search: its logo, name and country. The logo and the country
// follow the institution through bindings, so a logo that arrives later shows.
class ZVLinxoProviderCell : public QWidget {
    Q_OBJECT
public:
    explicit ZVLinxoProviderCell(QWidget* parent = nullptr);
    ~ZVLinxoProviderCell() override;

    const std::shared_ptr<ZVLinxoProvider>& objectValue() const { return provider_; }
    void setObjectValue(const std::shared_ptr<ZVLinxoProvider>& provider);

    QBImageView* imageView() const { return imageView_; }
    QBTextField* textField() const { return textField_; }
    QBTextField* countryField() const { return countryField_; }

private:
    std::shared_ptr<ZVLinxoProvider> provider_;
    QBImageView* imageView_;
    QBTextField* textField_;
    QBTextField* countryField_;
};
