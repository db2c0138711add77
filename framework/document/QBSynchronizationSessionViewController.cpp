/*
 * Keeps one factory for the whole process in a function-local static, built on first use and empty
 * until setFactory() stores one; a later call replaces it.
 */
#include "document/QBSynchronizationSessionViewController.h"

namespace {

QBSynchronizationSessionViewController::Factory& registeredFactory() {
    static QBSynchronizationSessionViewController::Factory factory;
    return factory;
}

} // namespace

void QBSynchronizationSessionViewController::setFactory(Factory factory) {
    registeredFactory() = std::move(factory);
}

const QBSynchronizationSessionViewController::Factory& QBSynchronizationSessionViewController::factory() {
    return registeredFactory();
}
