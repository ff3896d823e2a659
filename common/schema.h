#pragma once
#include "dbconnection.h"

#include <QString>

// The tables and the two stored queries that both programs read and write.
void CreateSchema(Connection &conn);

struct DeliveredUser
{
    QString name;
    QString password;   // stored only as a hash
};

// The rows a new database is delivered with: the seven weekdays, one active
// user with every ribbon right, and one identity row.
void InsertDeliveredRows(Connection &conn, const DeliveredUser &user);
