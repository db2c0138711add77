#pragma once

#include "legacy/ZV5DerivedValues.h"
#include "legacy/ZV5DocumentImporter.h"
#include "legacy/ZV5ManagedObjectContext.h"
#include "legacy/ZV5ValueTransformer.h"

#include "foundation/QBDuration.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Builds v5 stores and packages through the store layer, for the tests.
class ZV5StoreBuilder {
public:
    ZV5ManagedObjectContext context;

    ZV5ManagedObject* insert(const QString& entity, const QString& ID = QString())
    {
        ZV5ManagedObject* object = context.insert(entity);
        if (!ID.isEmpty())
            object->setID(ID);
        return object;
    }
    static QVariant decimal(const char* text) { return QVariant::fromValue(QBDecimal::fromString(QString::fromLatin1(text))); }
    static QVariant status(const QString& name, qint64 value = 1)
    {
        return QVariant::fromValue(ZV5Constant{QStringLiteral("ZVTransactionStatus"), name, value});
    }
    // A constant of any class as the store archives it (encodings, separators, account types).
    static QVariant constant(const char* className, const QString& name, qint64 value = 0)
    {
        return QVariant::fromValue(ZV5Constant{QString::fromLatin1(className), name, value});
    }
    static QVariant monthly() { return QVariant::fromValue(QBDuration(QBDuration::Month, 1)); }

    // A library with one currency (two fraction digits), as most stores have.
    ZV5ManagedObject* libraryWithCurrency(ZV5ManagedObject** currency = nullptr)
    {
        ZV5ManagedObject* library = insert(QStringLiteral("Library"), QStringLiteral("LIB"));
        ZV5ManagedObject* euro = insert(QStringLiteral("Currency"), QStringLiteral("EUR"));
        euro->setValue(QStringLiteral("code"), QStringLiteral("EUR"));
        euro->setValue(QStringLiteral("fractionDigits"), 2);
        euro->setValue(QStringLiteral("changeRate"), decimal("1"));
        library->addObject(QStringLiteral("currencies"), euro);
        if (currency)
            *currency = euro;
        return library;
    }

    // A configurations list of the library ("importPluginsLists" or "exportPluginsLists").
    ZV5ManagedObject* pluginsList(ZV5ManagedObject* library, const QString& relationship, const QString& ID,
                                  const QString& pluginsClassName)
    {
        ZV5ManagedObject* list = insert(relationship == QLatin1String("importPluginsLists") ? QStringLiteral("ImportPluginsList")
                                                                                            : QStringLiteral("ExportPluginsList"),
                                        ID);
        list->setValue(QStringLiteral("pluginsClassName"), pluginsClassName);
        library->addObject(relationship, list);
        return list;
    }
    // A data provider of the library, named by its ID.
    ZV5ManagedObject* dataProvider(ZV5ManagedObject* library, const QString& entity, const QString& ID,
                                   ZV5ManagedObject* plugin = nullptr)
    {
        ZV5ManagedObject* provider = insert(entity, ID);
        provider->setValue(QStringLiteral("name"), ID);
        provider->setObject(QStringLiteral("plugin"), plugin);
        library->addObject(QStringLiteral("importDataProviders"), provider);
        return provider;
    }

    // Writes the store as a package in the folder; returns the package's path.
    QString writePackage(const QTemporaryDir& folder, const QString& name = QStringLiteral("Old.zelvadb"))
    {
        const QString package = folder.filePath(name);
        QDir().mkpath(package + QStringLiteral("/StoreContent"));
        QBError error;
        EXPECT_TRUE(context.save(package + QLatin1Char('/') + ZV5DocumentImporter::StorePath, &error)) << error.message().toStdString();
        return package;
    }
    QString storePath(const QString& package) const { return package + QLatin1Char('/') + ZV5DocumentImporter::StorePath; }
};
