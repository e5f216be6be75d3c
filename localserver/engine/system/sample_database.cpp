/*
 * Builds the SQL text that creates and fills the sales database, without running any of it. The
 * batches are held as constants and joined in array order, each followed by a go line. That order
 * carries the dependencies: the database comes first, then tables, triggers, views and procedures,
 * then the rows. The script neither drops nor tests for existing objects, so it expects a server
 * that has no sales database yet.
 */
#include <array>
#include <string_view>

#include "system_procedures.h"

namespace qsrv::system {

// Invented data: a small household-goods wholesaler.
std::string sampleDatabaseScript() {
    // Each element is one batch. Triggers, views and procedures have an element to themselves
    // because their create statement must open a batch and a trigger or procedure body runs to the
    // batch's end; a table and its index can share one. Tables named in a references clause come
    // before the tables that use them: regions before customers, orders and products before
    // order_items. The array size must match the list, since a size too large would add empty
    // batches at the end.
    static constexpr std::array<std::string_view, 29> kBatches{
        R"sql(create database sales)sql",
        R"sql(use sales)sql",
        // Like the sample databases of old: open to every login.
        R"sql(exec sp_adduser 'guest')sql",
        R"sql(create table regions (
    region_id tinyint not null primary key clustered,
    name varchar(30) not null,
    manager varchar(40) null
)
create unique nonclustered index ux_regions_name on regions (name))sql",
        R"sql(create table customers (
    customer_id int identity(1, 1) not null primary key,
    name varchar(40) not null,
    city varchar(30) null,
    region_id tinyint null references regions (region_id),
    credit_limit money not null default 1000,
    created datetime not null default getdate(),
    active bit not null default 1
))sql",
        R"sql(create table products (
    product_id smallint not null primary key,
    name char(30) not null,
    unit_price smallmoney not null,
    weight_kg real null,
    list_price decimal(9, 2) not null,
    discount numeric(5, 3) not null default 0,
    discontinued bit not null default 0,
    photo image null,
    description text null
)
create unique nonclustered index ux_products_name on products (name))sql",
        R"sql(create table orders (
    order_id int identity(1, 1) not null primary key clustered,
    customer_id int not null references customers (customer_id),
    order_date smalldatetime not null,
    ship_date datetime null,
    status char(1) not null default 'N',
    total money not null default 0
)
create nonclustered index ix_orders_customer_date_status on orders (customer_id, order_date, status))sql",
        R"sql(create table order_items (
    order_id int not null references orders (order_id),
    line_no tinyint not null,
    product_id smallint not null references products (product_id),
    quantity smallint not null default 1,
    price money not null,
    primary key (order_id, line_no)
))sql",
        R"sql(create table employees (
    employee_id int not null primary key,
    first_name varchar(20) not null,
    last_name varchar(20) not null,
    hired smalldatetime not null,
    salary float not null,
    badge binary(4) null,
    pin_hash varbinary(8) null,
    region_id tinyint null references regions (region_id)
))sql",
        R"sql(create table audit_log (
    log_id int identity(1, 1) not null primary key,
    table_name varchar(30) not null,
    action char(6) not null,
    key_value int null,
    changed datetime not null default getdate(),
    changed_by varchar(30) not null default user_name()
))sql",
        R"sql(create table [rep's notes] (
    note_id int identity(1, 1) not null primary key,
    customer_id int not null references customers (customer_id),
    [rep's comment] varchar(200) not null,
    written datetime not null default getdate()
))sql",
        R"sql(create table type_samples (
    id int not null,
    c_tinyint tinyint null,
    c_smallint smallint null,
    c_int int null,
    c_bit bit not null,
    c_real real null,
    c_float float null,
    c_money money null,
    c_smallmoney smallmoney null,
    c_datetime datetime null,
    c_smalldatetime smalldatetime null,
    c_decimal decimal(12, 4) null,
    c_numeric numeric(18, 0) null,
    c_char char(10) null,
    c_varchar varchar(50) null,
    c_text text null,
    c_binary binary(6) null,
    c_varbinary varbinary(20) null,
    c_image image null
))sql",
        R"sql(create trigger tr_orders_audit on orders for insert, update as
if exists (select * from deleted)
    insert into audit_log (table_name, action, key_value)
    select 'orders', 'update', order_id from inserted
else
    insert into audit_log (table_name, action, key_value)
    select 'orders', 'insert', order_id from inserted)sql",
        R"sql(create trigger tr_order_items_delete on order_items for delete as
insert into audit_log (table_name, action, key_value)
select 'order_items', 'delete', order_id from deleted)sql",
        R"sql(create trigger tr_customers_insert on customers for insert as
insert into audit_log (table_name, action, key_value)
select 'customers', 'insert', customer_id from inserted)sql",
        R"sql(create view customer_orders as
select c.customer_id, c.name as customer, o.order_id, o.order_date, o.status, o.total
from customers c, orders o
where o.customer_id = c.customer_id)sql",
        R"sql(create view product_prices as
select product_id, name, unit_price, list_price, discount
from products
where discontinued = 0)sql",
        R"sql(create procedure customer_order_count @customer_id int, @order_count int output as
select @order_count = count(*) from orders where customer_id = @customer_id
return 0)sql",
        R"sql(create procedure place_order
    @customer_id int,
    @product_id smallint,
    @quantity smallint = 1,
    @order_id int = null output
as
declare @price money
if not exists (select * from customers where customer_id = @customer_id)
begin
    raiserror ('Customer %d does not exist.', 16, 1, @customer_id)
    return 1
end
select @price = unit_price from products where product_id = @product_id and discontinued = 0
if @price is null
begin
    raiserror ('Product %d is not for sale.', 16, 1, @product_id)
    return 2
end
insert into orders (customer_id, order_date, status, total)
values (@customer_id, getdate(), 'N', @price * @quantity)
/* @@identity would name the audit row the trigger adds */
select @order_id = max(order_id) from orders where customer_id = @customer_id
insert into order_items (order_id, line_no, product_id, quantity, price)
values (@order_id, 1, @product_id, @quantity, @price)
return 0)sql",
        R"sql(create procedure region_sales @region_id tinyint = null, @total money = 0 output as
select r.name as region, count(o.order_id) as orders, sum(o.total) as total
from regions r, customers c, orders o
where c.region_id = r.region_id
and   o.customer_id = c.customer_id
and   (@region_id is null or r.region_id = @region_id)
group by r.name
order by r.name
select @total = isnull(sum(o.total), 0)
from customers c, orders o
where o.customer_id = c.customer_id
and   (@region_id is null or c.region_id = @region_id)
return 0)sql",
        R"sql(insert into regions (region_id, name, manager) values (1, 'North', 'Ada Pennick')
insert into regions (region_id, name, manager) values (2, 'South', null)
insert into regions (region_id, name, manager) values (3, 'East', 'Cora Whitlow')
insert into regions (region_id, name, manager) values (4, 'West', 'Greta Hollins')
insert into regions (region_id, name, manager) values (5, 'Central', null))sql",
        R"sql(insert into customers (name, city, region_id, credit_limit, created, active) values ('Amberline Traders', 'Aldwick', 1, 500.00, '1995-01-01 08:00:00', 1)
insert into customers (name, city, region_id, credit_limit, created, active) values ('Brightwater Supplies', 'Brenford', 2, 1000.00, '1996-02-02 09:07:00', 1)
insert into customers (name, city, region_id, credit_limit, created, active) values ('Corvid & Sons', 'Carrow', 3, 2500.00, '1997-03-03 10:14:00', 1)
insert into customers (name, city, region_id, credit_limit, created, active) values ('Dunmore Outfitters', 'Dellmere', 4, 5000.00, '1995-04-04 11:21:00', 1)
insert into customers (name, city, region_id, credit_limit, created, active) values ('Elkhorn Goods', 'Eastwold', 5, 10000.00, '1996-05-05 12:28:00', 1)
insert into customers (name, city, region_id, credit_limit, created, active) values ('Fenwick Mercantile', 'Farrowby', 1, 500.00, '1997-06-06 13:35:00', 1)
insert into customers (name, city, region_id, credit_limit, created, active) values ('Galloway Co-op', 'Glenholt', 2, 1000.00, '1995-07-07 14:42:00', 0)
insert into customers (name, city, region_id, credit_limit, created, active) values ('Harrowgate Wholesale', null, 3, 2500.00, '1996-08-08 15:49:00', 1)
insert into customers (name, city, region_id, credit_limit, created, active) values ('Ironbridge Traders', 'Aldwick', null, 5000.00, '1997-09-09 16:56:00', 1)
insert into customers (name, city, region_id, credit_limit, created, active) values ('Juniper Supplies', 'Brenford', 5, 10000.00, '1995-10-10 08:03:00', 1)
insert into customers (name, city, region_id, credit_limit, created, active) values ('Kestrel & Sons', 'Carrow', 1, 500.00, '1996-11-11 09:10:00', 1)
insert into customers (name, city, region_id, credit_limit, created, active) values ('Larkspur Outfitters', 'Dellmere', 2, 1000.00, '1997-12-12 10:17:00', 1)
insert into customers (name, city, region_id, credit_limit, created, active) values ('Millbrook Goods', 'Eastwold', 3, 2500.00, '1995-01-13 11:24:00', 1)
insert into customers (name, city, region_id, credit_limit, created, active) values ('Northgate Mercantile', 'Farrowby', 4, 5000.00, '1996-02-14 12:31:00', 0)
insert into customers (name, city, region_id, credit_limit, created, active) values ('Oakhurst Co-op', 'Glenholt', 5, 10000.00, '1997-03-15 13:38:00', 1)
insert into customers (name, city, region_id, credit_limit, created, active) values ('Pemberton Wholesale', null, 1, 500.00, '1995-04-16 14:45:00', 1)
insert into customers (name, city, region_id, credit_limit, created, active) values ('Quarry Hill Traders', 'Aldwick', 2, 1000.00, '1996-05-17 15:52:00', 1)
insert into customers (name, city, region_id, credit_limit, created, active) values ('Rosemoor Supplies', 'Brenford', null, 2500.00, '1997-06-18 16:59:00', 1)
insert into customers (name, city, region_id, credit_limit, created, active) values ('Saltmarsh & Sons', 'Carrow', 4, 5000.00, '1995-07-19 08:06:00', 1)
insert into customers (name, city, region_id, credit_limit, created, active) values ('Thistledown Outfitters', 'Dellmere', 5, 10000.00, '1996-08-20 09:13:00', 1))sql",
        R"sql(insert into products (product_id, name, unit_price, weight_kg, list_price, discount, discontinued, photo, description) values (1, 'Copper kettle', 24.50, 1.2, 19.95, 0.050, 0, 0x89504e470d0a1a0a01, 'Copper kettle, made to last; item 1 of the household range.')
insert into products (product_id, name, unit_price, weight_kg, list_price, discount, discontinued, description) values (2, 'Linen tea towel', 3.75, 0.1, 2.99, 0.000, 0, 'Linen tea towel, made to last; item 2 of the household range.')
insert into products (product_id, name, unit_price, weight_kg, list_price, discount, discontinued) values (3, 'Oak chopping board', 18.00, 2.4, 14.50, 0.100, 0)
insert into products (product_id, name, unit_price, weight_kg, list_price, discount, discontinued, description) values (4, 'Enamel mug', 6.20, 0.3, 4.99, 0.000, 0, 'Enamel mug, made to last; item 4 of the household range.')
insert into products (product_id, name, unit_price, weight_kg, list_price, discount, discontinued, photo, description) values (5, 'Cast iron pan', 39.90, 3.1, 32.00, 0.125, 0, 0x89504e470d0a1a0a05, 'Cast iron pan, made to last; item 5 of the household range.')
insert into products (product_id, name, unit_price, weight_kg, list_price, discount, discontinued) values (6, 'Wicker basket', 12.40, 0.8, 9.99, 0.000, 0)
insert into products (product_id, name, unit_price, weight_kg, list_price, discount, discontinued, description) values (7, 'Beeswax candle', 4.10, 0.2, 3.25, 0.000, 0, 'Beeswax candle, made to last; item 7 of the household range.')
insert into products (product_id, name, unit_price, weight_kg, list_price, discount, discontinued, description) values (8, 'Wool blanket', 54.00, 1.9, 45.00, 0.150, 0, 'Wool blanket, made to last; item 8 of the household range.')
insert into products (product_id, name, unit_price, weight_kg, list_price, discount, discontinued, photo) values (9, 'Glass carafe', 15.30, 0.9, 12.25, 0.000, 0, 0x89504e470d0a1a0a09)
insert into products (product_id, name, unit_price, weight_kg, list_price, discount, discontinued, description) values (10, 'Brass door knob', 8.80, 0.4, 6.90, 0.075, 0, 'Brass door knob, made to last; item 10 of the household range.')
insert into products (product_id, name, unit_price, weight_kg, list_price, discount, discontinued, description) values (11, 'Stoneware bowl', 9.60, 0.7, 7.80, 0.000, 0, 'Stoneware bowl, made to last; item 11 of the household range.')
insert into products (product_id, name, unit_price, weight_kg, list_price, discount, discontinued) values (12, 'Bamboo spoon set', 5.50, 0.2, 4.40, 0.000, 1)
insert into products (product_id, name, unit_price, weight_kg, list_price, discount, discontinued, photo, description) values (13, 'Cotton apron', 11.25, 0.3, 8.75, 0.050, 0, 0x89504e470d0a1a0a0d, 'Cotton apron, made to last; item 13 of the household range.')
insert into products (product_id, name, unit_price, weight_kg, list_price, discount, discontinued, description) values (14, 'Pewter tankard', 27.00, 0.6, 21.60, 0.200, 0, 'Pewter tankard, made to last; item 14 of the household range.')
insert into products (product_id, name, unit_price, weight_kg, list_price, discount, discontinued) values (15, 'Felt slippers', 16.90, 0.5, 13.50, 0.000, 0))sql",
        R"sql(insert into employees (employee_id, first_name, last_name, hired, salary, badge, pin_hash, region_id) values (1, 'Ada', 'Pennick', '1991-03-04', 41250.0, 0xb0001111, 0x45fb0eb7af18, 2)
insert into employees (employee_id, first_name, last_name, hired, salary, badge, pin_hash, region_id) values (2, 'Bram', 'Castellan', '1993-07-19', 38900.5, 0xb0002222, 0x990bdb98aa9d5c, 3)
insert into employees (employee_id, first_name, last_name, hired, salary, badge, pin_hash, region_id) values (3, 'Cora', 'Whitlow', '1994-01-10', 52000.0, null, 0x5012bf5edf34748c, 4)
insert into employees (employee_id, first_name, last_name, hired, salary, badge, pin_hash, region_id) values (4, 'Dov', 'Ashgrove', '1995-11-27', 33400.0, 0xb0004444, 0x0846413202, 5)
insert into employees (employee_id, first_name, last_name, hired, salary, badge, pin_hash, region_id) values (5, 'Elin', 'Marchbank', '1996-05-02', 45750.25, 0xb0005555, 0x037c3e4df23d, 1)
insert into employees (employee_id, first_name, last_name, hired, salary, badge, pin_hash, region_id) values (6, 'Faris', 'Oldacre', '1996-09-15', 29800.0, null, 0x8df2d8423e7932, 2)
insert into employees (employee_id, first_name, last_name, hired, salary, badge, pin_hash, region_id) values (7, 'Greta', 'Hollins', '1997-02-28', 61200.0, 0xb0007777, 0x427176a233b7a768, 3)
insert into employees (employee_id, first_name, last_name, hired, salary, badge, pin_hash, region_id) values (8, 'Hugo', 'Tremayne', '1998-06-08', 36650.75, 0xb0008888, 0x87bb62b06b, 4))sql",
        R"sql(insert into orders (customer_id, order_date, ship_date, status, total) values (1, '1998-01-01', null, 'N', 0)
insert into orders (customer_id, order_date, ship_date, status, total) values (8, '1998-02-02', '1998-02-04 11:30:00', 'S', 0)
insert into orders (customer_id, order_date, ship_date, status, total) values (15, '1998-03-03', '1998-03-05 12:30:00', 'S', 0)
insert into orders (customer_id, order_date, ship_date, status, total) values (2, '1998-04-04', '1998-04-06 13:30:00', 'D', 0)
insert into orders (customer_id, order_date, ship_date, status, total) values (9, '1998-05-05', '1998-05-07 14:30:00', 'C', 0)
insert into orders (customer_id, order_date, ship_date, status, total) values (16, '1998-06-06', null, 'N', 0)
insert into orders (customer_id, order_date, ship_date, status, total) values (3, '1998-07-07', '1998-07-09 16:30:00', 'S', 0)
insert into orders (customer_id, order_date, ship_date, status, total) values (10, '1998-08-08', '1998-08-10 17:30:00', 'S', 0)
insert into orders (customer_id, order_date, ship_date, status, total) values (17, '1998-09-09', '1998-09-11 18:30:00', 'D', 0)
insert into orders (customer_id, order_date, ship_date, status, total) values (4, '1998-10-10', '1998-10-12 19:30:00', 'C', 0)
insert into orders (customer_id, order_date, ship_date, status, total) values (11, '1998-11-11', null, 'N', 0)
insert into orders (customer_id, order_date, ship_date, status, total) values (18, '1998-12-12', '1998-12-14 11:30:00', 'S', 0)
insert into orders (customer_id, order_date, ship_date, status, total) values (5, '1998-01-13', '1998-01-15 12:30:00', 'S', 0)
insert into orders (customer_id, order_date, ship_date, status, total) values (12, '1998-02-14', '1998-02-16 13:30:00', 'D', 0)
insert into orders (customer_id, order_date, ship_date, status, total) values (19, '1998-03-15', '1998-03-17 14:30:00', 'C', 0)
insert into orders (customer_id, order_date, ship_date, status, total) values (6, '1998-04-16', null, 'N', 0)
insert into orders (customer_id, order_date, ship_date, status, total) values (13, '1998-05-17', '1998-05-19 16:30:00', 'S', 0)
insert into orders (customer_id, order_date, ship_date, status, total) values (20, '1998-06-18', '1998-06-20 17:30:00', 'S', 0)
insert into orders (customer_id, order_date, ship_date, status, total) values (7, '1998-07-19', '1998-07-21 18:30:00', 'D', 0)
insert into orders (customer_id, order_date, ship_date, status, total) values (14, '1998-08-20', '1998-08-22 19:30:00', 'C', 0)
insert into orders (customer_id, order_date, ship_date, status, total) values (1, '1998-09-21', null, 'N', 0)
insert into orders (customer_id, order_date, ship_date, status, total) values (8, '1998-10-22', '1998-10-24 11:30:00', 'S', 0)
insert into orders (customer_id, order_date, ship_date, status, total) values (15, '1998-11-23', '1998-11-25 12:30:00', 'S', 0)
insert into orders (customer_id, order_date, ship_date, status, total) values (2, '1998-12-24', '1998-12-26 13:30:00', 'D', 0)
insert into orders (customer_id, order_date, ship_date, status, total) values (9, '1998-01-25', '1998-01-27 14:30:00', 'C', 0))sql",
        R"sql(declare @i int
select @i = 0
while @i < 500
begin
    insert into order_items (order_id, line_no, product_id, quantity, price)
    values (@i % 25 + 1, @i / 25 + 1, (@i * 7) % 15 + 1, @i % 9 + 1, (@i % 40 + 1) * 1.25)
    select @i = @i + 1
end)sql",
        R"sql(update orders
set total = (select sum(i.quantity * i.price) from order_items i where i.order_id = orders.order_id))sql",
        R"sql(insert into [rep's notes] (customer_id, [rep's comment], written) values (1, 'Prefers delivery before noon; the loading bay''s gate sticks.', '1998-02-11 09:15:00')
insert into [rep's notes] (customer_id, [rep's comment], written) values (4, 'Asked for a quote on 200 enamel mugs.', '1998-05-14 09:15:00')
insert into [rep's notes] (customer_id, [rep's comment], written) values (9, 'Pays on time. Don''t call on Fridays.', '1998-01-19 09:15:00')
insert into [rep's notes] (customer_id, [rep's comment], written) values (15, 'New buyer since March, very detail-minded.', '1998-07-15 09:15:00'))sql",
        R"sql(insert into type_samples values (1, 255, -32768, 2147483647, 1, 3.5, 2.718281828459045, 123456789.1234, -214748.3648, '1998-12-31 23:59:59.997', '2079-06-06 23:59:00', 12345678.1234, 123456789012345, 'fixed', 'varying text', 'a long text value', 0x000102030405, 0xdeadbeef, 0x89504e47)
insert into type_samples values (2, 0, 0, -2147483648, 0, -1.25, -0.001, -98765.4321, 214748.3647, '1753-01-01 00:00:00.000', '1900-01-01 00:00:00', -0.0001, -999999999999999, 'it''s', '', 'x', 0xffffffffffff, 0x00, 0x00)
insert into type_samples (id, c_bit) values (3, 0))sql",
    };
    std::string script;
    // The order must be kept. Everything after use sales relies on that being the current
    // database. The triggers exist before the rows, so loading customers and orders also writes to
    // audit_log. Orders go in with a total of 0, and the update that sums quantity times price has
    // to follow the order_items loop, or the totals would not reflect the lines.
    for (std::string_view batch : kBatches) {
        // The text goes in unchanged, so any escaping has to be in the SQL itself: an apostrophe
        // inside a string is doubled, as in Don''t, and a name with an apostrophe stands in
        // brackets, as in [rep's notes]. The raw literals need no C++ escapes, but a batch can't
        // contain the sequence that closes them.
        script += batch;
        // go is the separator that script tools recognize, not a SQL statement, and it must stand
        // alone on its line. The leading newline is needed because the batches don't end in one.
        // The last batch gets its go as well, so it is not left pending. No batch may contain such
        // a line itself, or it would be split in two.
        script += "\ngo\n";
    }
    // Run once, the script leaves 5 regions, 20 customers, 15 products, 8 employees, 25 orders
    // with 500 lines, 4 notes and 3 type samples. audit_log then holds 70 rows: 20 for the
    // customers, 25 for the inserted orders and 25 more for the update of the totals. The type
    // samples include limits such as 255 for tinyint and -32768 for smallint, and their third row
    // leaves the nullable columns NULL. Product 12 is the discontinued one, so place_order refuses
    // it with return value 2.
    return script;
}

}  // namespace qsrv::system
