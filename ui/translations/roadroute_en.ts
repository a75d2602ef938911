<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_TW">
<context>
    <name>DirectionsPane</name>
    <message>
        <source>複製路線</source>
        <translation>Copy route</translation>
    </message>
    <message>
        <source>另存 GeoJSON…</source>
        <translation>Save GeoJSON…</translation>
    </message>
    <message>
        <source>路線指引:</source>
        <translation>Directions:</translation>
    </message>
    <message>
        <source>道路</source>
        <translation>Road</translation>
    </message>
    <message>
        <source>距離</source>
        <translation>Distance</translation>
    </message>
    <message>
        <source>時間</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>總距離 %1&#x3000;總時間 %2</source>
        <translation>Total distance %1, total time %2</translation>
    </message>
    <message>
        <source>%1 · %2</source>
        <translation>%1 · %2</translation>
    </message>
    <message>
        <source>%1 · 經 %2</source>
        <translation>%1 · via %2</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
</context>
<context>
    <name>LongSteps</name>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>MapSide</name>
    <message>
        <source>PNG (*.png);;SVG (*.svg);;PDF (*.pdf)</source>
        <translation>PNG (*.png);;SVG (*.svg);;PDF (*.pdf)</translation>
    </message>
    <message>
        <source>無法寫入 %1：檔名須以 .png、.svg 或 .pdf 結尾</source>
        <translation>Cannot write %1: the name must end in .png, .svg or .pdf</translation>
    </message>
    <message>
        <source>另存地圖</source>
        <translation>Save map as</translation>
    </message>
    <message>
        <source>另存地圖…</source>
        <translation>Save map as…</translation>
    </message>
    <message>
        <source>尋找道路</source>
        <translation>Find a road</translation>
    </message>
    <message>
        <source>標示起點可到達的道路（目的地清單中的道路）</source>
        <translation>Highlights the roads the start can reach (the roads in the destination list)</translation>
    </message>
    <message>
        <source>可到達範圍</source>
        <translation>Reachable area</translation>
    </message>
    <message>
        <source>全圖</source>
        <translation>Whole map</translation>
    </message>
    <message>
        <source>設為起點</source>
        <translation>Set as start</translation>
    </message>
    <message>
        <source>設為目的地</source>
        <translation>Set as destination</translation>
    </message>
    <message>
        <source>顯示整個路網</source>
        <translation>Show the whole network</translation>
    </message>
    <message>
        <source>把找到的道路設為起點</source>
        <translation>Make the found road the start</translation>
    </message>
    <message>
        <source>把找到的道路設為目的地</source>
        <translation>Make the found road the destination</translation>
    </message>
    <message>
        <source>按一下道路設為起點，按右鍵設為目的地</source>
        <translation>Click a road to make it the start, right-click to make it the destination</translation>
    </message>
    <message>
        <source>起點</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>目的地</source>
        <translation>Destination</translation>
    </message>
    <message>
        <source>路線</source>
        <translation>Route</translation>
    </message>
    <message>
        <source>找到的道路</source>
        <translation>Found road</translation>
    </message>
    <message>
        <source>已將地圖存到 %1</source>
        <translation>Map saved to %1</translation>
    </message>
    <message>
        <source>另存路線</source>
        <translation>Save the route</translation>
    </message>
    <message>
        <source>GeoJSON (*.geojson *.json)</source>
        <translation>GeoJSON (*.geojson *.json)</translation>
    </message>
    <message>
        <source>已將路線存為 GeoJSON：%1</source>
        <translation>Route saved as GeoJSON to %1</translation>
    </message>
    <message>
        <source>這個道路資料表沒有座標，且超過 %1 筆記錄，不繪製地圖。</source>
        <translation>This road table has no coordinates and more than %1 records: no map is drawn.</translation>
    </message>
    <message>
        <source>無法排出這個路網的圖形。</source>
        <translation>Cannot lay out a drawing of this network.</translation>
    </message>
    <message>
        <source>這個路網沒有可以繪製的道路。</source>
        <translation>This network has no road that can be drawn.</translation>
    </message>
    <message>
        <source>已將路線複製到剪貼簿</source>
        <translation>Route copied to the clipboard</translation>
    </message>
    <message>
        <source>無法寫入 %1：%2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
</context>
<context>
    <name>MapView</name>
    <message>
        <source>%1&#x3000;記錄 %2&#x3000;長度 %3&#x3000;時間 %4</source>
        <translation>%1 · record %2 · length %3 · time %4</translation>
    </message>
</context>
<context>
    <name>Messages</name>
    <message>
        <source>您未選擇起始道路或目的地哦！！</source>
        <translation>You have not chosen a start road or a destination!</translation>
    </message>
    <message>
        <source>找不到從起始道路到目的地的路徑！</source>
        <translation>No route was found from the start road to the destination!</translation>
    </message>
    <message>
        <source>找不到從起始道路到目的地的路徑！

考慮車流量之最短路徑是沿路追蹤的走法：每到岔路就走較短的一段，走進死路便停下，所以即使有路可通也可能找不到；「最佳路徑長度」會找出最短的路徑。</source>
        <translation>No route was found from the start road to the destination!

The traced route follows the roads and takes the shorter branch at every fork, stopping at a dead end, so it may find no way even where a route exists; “best path length” finds the shortest route.</translation>
    </message>
    <message>
        <source>路徑數量過多，無法列舉（上限 262144 條）</source>
        <translation>Too many paths to list (at most 262,144).</translation>
    </message>
    <message>
        <source>路徑資料過多，無法列舉（上限 64 MiB）</source>
        <translation>Too much path text to list (at most 64 MiB).</translation>
    </message>
    <message>
        <source>起始道路清單中沒有「%1」</source>
        <translation>The start list has no road “%1”.</translation>
    </message>
    <message>
        <source>新的起點到不了地圖上選的目的地「%1」，已清除目的地</source>
        <translation>The new start cannot reach %1, the destination picked on the map: the destination was cleared</translation>
    </message>
    <message>
        <source>記憶體不足，無法完成這項操作（%1）</source>
        <translation>Out of memory: the operation could not be completed (%1).</translation>
    </message>
    <message>
        <source>發生未預期的錯誤：%1</source>
        <translation>An unexpected error occurred: %1</translation>
    </message>
    <message>
        <source>資料庫「%1」是 key=value 形式的連線字串：PostgreSQL 資料庫請以 postgresql:// URI 指定</source>
        <translation>The database “%1” is a key=value connection string: give a PostgreSQL database as a postgresql:// URI.</translation>
    </message>
    <message>
        <source>找不到資料庫檔案「%1」</source>
        <translation>Cannot find the database file “%1”.</translation>
    </message>
    <message>
        <source>資料庫「%1」不是檔案</source>
        <translation>The database “%1” is not a file.</translation>
    </message>
    <message>
        <source>資料庫「%1」是 Microsoft Access 資料庫，必須先轉換成 SQLite 才能使用（轉換方法見 README）</source>
        <translation>The database “%1” is a Microsoft Access database: convert it to SQLite first (the README says how).</translation>
    </message>
    <message>
        <source>無法開啟資料庫「%1」：%2</source>
        <translation>Cannot open the database “%1”: %2</translation>
    </message>
    <message>
        <source>無法讀取資料庫「%1」：%2</source>
        <translation>Cannot read the database “%1”: %2</translation>
    </message>
    <message>
        <source>資料庫「%1」中沒有道路資料表「%2」</source>
        <translation>The database “%1” has no road table “%2”.</translation>
    </message>
    <message>
        <source>資料庫「%1」旁有一次寫入中斷後留下的日誌檔「%2」（hot journal），必須先還原那次寫入才能讀取；本程式只讀取資料庫，不會還原它：請用可以寫入的 sqlite3 開啟這個資料庫一次（例如 sqlite3 檔名 &quot;PRAGMA quick_check&quot;），不要刪除日誌檔</source>
        <translation>Beside the database “%1” lies the journal “%2” of a write that was cut short (a hot journal), which must be undone before the database can be read. This program only reads the database and will not undo it: open the database once with a sqlite3 that may write (for example sqlite3 FILE &quot;PRAGMA quick_check&quot;), and do not delete the journal.</translation>
    </message>
    <message>
        <source>資料庫「%1」是 WAL 模式，旁邊的記錄檔「%2」必須先由可以寫入的程式處理才能讀取：請用可以寫入的 sqlite3 開啟這個資料庫一次（例如 sqlite3 檔名 &quot;PRAGMA wal_checkpoint&quot;）</source>
        <translation>The database “%1” is in WAL mode, and its log “%2” must first be handled by a program that may write: open the database once with a sqlite3 that may write (for example sqlite3 FILE &quot;PRAGMA wal_checkpoint&quot;).</translation>
    </message>
    <message>
        <source>無法從資料庫「%1」載入道路資料表「%2」</source>
        <translation>Cannot load the road table “%2” from the database “%1”</translation>
    </message>
    <message>
        <source>無法連線到 PostgreSQL 資料庫「%1」：%2</source>
        <translation>Cannot connect to the PostgreSQL database “%1”: %2</translation>
    </message>
    <message>
        <source>PostgreSQL 資料庫「%1」無法開始唯讀交易：%2</source>
        <translation>The PostgreSQL database “%1” cannot start a read-only transaction: %2</translation>
    </message>
    <message>
        <source>PostgreSQL 資料庫「%1」無法結束唯讀交易：%2</source>
        <translation>The PostgreSQL database “%1” cannot end its read-only transaction: %2</translation>
    </message>
    <message>
        <source>PostgreSQL 資料庫「%1」無法查詢道路資料表「%2」：%3</source>
        <translation>The PostgreSQL database “%1” cannot look up the road table “%2”: %3</translation>
    </message>
    <message>
        <source>PostgreSQL 資料庫「%1」中沒有道路資料表「%2」</source>
        <translation>The PostgreSQL database “%1” has no road table “%2”.</translation>
    </message>
    <message>
        <source>PostgreSQL 資料庫「%1」無法查詢道路資料表「%2」的欄位：%3</source>
        <translation>The PostgreSQL database “%1” cannot look up the columns of the road table “%2”: %3</translation>
    </message>
    <message>
        <source>PostgreSQL 資料庫「%1」的道路資料表「%2」缺少欄位「%3」</source>
        <translation>The road table “%2” of the PostgreSQL database “%1” lacks the column “%3”.</translation>
    </message>
    <message>
        <source>PostgreSQL 資料庫「%1」無法讀取道路資料表「%2」：%3</source>
        <translation>The PostgreSQL database “%1” cannot read the road table “%2”: %3</translation>
    </message>
    <message>
        <source>PostgreSQL 資料庫「%1」讀取道路資料表「%2」時連線中斷或發生錯誤：%3</source>
        <translation>The connection to the PostgreSQL database “%1” broke or failed while reading the road table “%2”: %3</translation>
    </message>
    <message>
        <source>PostgreSQL 資料庫「%1」傳回的道路資料表「%2」資料無法解讀：%3</source>
        <translation>The PostgreSQL database “%1” sent data of the road table “%2” that cannot be read: %3</translation>
    </message>
    <message>
        <source>PostgreSQL 資料庫「%1」讀取道路資料表「%2」超過時間上限 %3，已停止（是沒有結尾的檢視表嗎？）</source>
        <translation>Reading the road table “%2” of the PostgreSQL database “%1” took longer than %3 and was stopped (is it a view without end?)</translation>
    </message>
    <message>
        <source>PostgreSQL 資料庫「%1」的道路資料表「%2」超過本程式可保留的 %3，已停止讀取（是沒有結尾的檢視表嗎？）</source>
        <translation>The road table “%2” of the PostgreSQL database “%1” passed the %3 this program may keep, and reading it was stopped (is it a view without end?)</translation>
    </message>
    <message>
        <source>PostgreSQL 資料庫「%1」的道路資料表「%2」沒有任何記錄</source>
        <translation>The road table “%2” of the PostgreSQL database “%1” holds no record.</translation>
    </message>
    <message>
        <source>道路資料表「%1」缺少欄位「%2」</source>
        <translation>The road table “%1” lacks the column “%2”.</translation>
    </message>
    <message>
        <source>道路資料表「%1」沒有任何記錄</source>
        <translation>The road table “%1” holds no record.</translation>
    </message>
    <message>
        <source>無法讀取道路資料表「%1」：%2</source>
        <translation>Cannot read the road table “%1”: %2</translation>
    </message>
    <message>
        <source>讀取道路資料表「%1」時發生錯誤：%2</source>
        <translation>Error while reading the road table “%1”: %2</translation>
    </message>
    <message>
        <source>讀取道路資料表「%1」超過時間上限 %2，已停止（是沒有結尾的檢視表嗎？）</source>
        <translation>Reading the road table “%1” took longer than %2 and was stopped (is it a view without end?)</translation>
    </message>
    <message>
        <source>道路資料表已經讀取過一次</source>
        <translation>The road table has been read once already.</translation>
    </message>
    <message>
        <source>缺少欄位「%1」</source>
        <translation>the column “%1” is missing</translation>
    </message>
    <message>
        <source>沒有任何記錄</source>
        <translation>it holds no record</translation>
    </message>
    <message>
        <source>第 %1 筆記錄的欄位「%2」沒有值</source>
        <translation>record %1, column “%2”: no value</translation>
    </message>
    <message>
        <source>第 %1 筆記錄的欄位「%2」不是數字：「%3」</source>
        <translation>record %1, column “%2”: not a number: “%3”</translation>
    </message>
    <message>
        <source>第 %1 筆記錄的欄位「%2」是二進位資料，不是數字</source>
        <translation>record %1, column “%2”: binary data, not a number</translation>
    </message>
    <message>
        <source>第 %1 筆記錄的欄位「%2」超出 32 位元整數範圍：%3</source>
        <translation>record %1, column “%2”: outside the 32-bit integer range: %3</translation>
    </message>
    <message>
        <source>第 %1 筆記錄的欄位「%2」不是有效的 Big5 文字</source>
        <translation>record %1, column “%2”: not valid Big5 text</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1；%2</source>
        <translation>%1; %2</translation>
    </message>
    <message>
        <source>請選擇起始道路</source>
        <translation>Start road</translation>
    </message>
    <message>
        <source>請選擇目的道路</source>
        <translation>Destination</translation>
    </message>
    <message>
        <source>從</source>
        <translation>From </translation>
    </message>
    <message>
        <source>－＞</source>
        <translation> → </translation>
    </message>
    <message>
        <source>公尺</source>
        <translation>m</translation>
    </message>
    <message>
        <source>公里</source>
        <translation>km</translation>
    </message>
    <message>
        <source>秒</source>
        <translation>s</translation>
    </message>
    <message>
        <source>分鐘</source>
        <translation>min</translation>
    </message>
    <message>
        <source>小時</source>
        <translation>h</translation>
    </message>
    <message>
        <source>無法開啟 PostgreSQL 資料庫「%1」：無法載入 roadroute 的 PostgreSQL 模組（需要 Debian 套件 libpq5）：%2</source>
        <translation>Cannot open the PostgreSQL database “%1”: the PostgreSQL module of roadroute cannot be loaded (it needs the Debian package libpq5): %2</translation>
    </message>
</context>
<context>
    <name>NameCompleter</name>
    <message numerus="yes">
        <source>%1（%n 段）</source>
        <translation>
            <numerusform>%1 (%n piece)</numerusform>
            <numerusform>%1 (%n pieces)</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>roadroute — %1</source>
        <translation>roadroute — %1</translation>
    </message>
    <message>
        <source>roadroute</source>
        <translation>roadroute</translation>
    </message>
    <message>
        <source>Form1</source>
        <translation>Form1</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>起點:</source>
        <translation>From:</translation>
    </message>
    <message>
        <source>目的地:</source>
        <translation>To:</translation>
    </message>
    <message>
        <source>選擇您的需求</source>
        <translation>Requirement</translation>
    </message>
    <message>
        <source>總距離:</source>
        <translation>Total:</translation>
    </message>
    <message>
        <source>顯示</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>km</source>
        <translation>km</translation>
    </message>
    <message>
        <source>最佳路徑長度</source>
        <translation>Best length</translation>
    </message>
    <message>
        <source>考慮車流量之最短路徑</source>
        <translation>Shortest with traffic</translation>
    </message>
    <message>
        <source>依時性虛擬最短路徑</source>
        <translation>Time-dependent</translation>
    </message>
    <message>
        <source>行經之路徑:</source>
        <translation>Route:</translation>
    </message>
    <message>
        <source>花費時間:</source>
        <translation>Time:</translation>
    </message>
    <message>
        <source>正在載入道路資料…</source>
        <translation>Loading the road data…</translation>
    </message>
    <message>
        <source>記錄 %1 · 接 %2</source>
        <translation>record %1 · meets %2</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>記錄 %1 · 第 %2 條，共 %3 條</source>
        <translation>record %1 · %2 of %3</translation>
    </message>
    <message>
        <source>正在尋找路線…</source>
        <translation>Finding the route…</translation>
    </message>
    <message>
        <source>路線為 %1 → %2；按「顯示」更新</source>
        <translation>Route is %1 → %2; press “Show” to update</translation>
    </message>
    <message>
        <source>（無）</source>
        <translation>(none)</translation>
    </message>
    <message>
        <source>關於 roadroute</source>
        <translation>About roadroute</translation>
    </message>
    <message>
        <source>&lt;p&gt;&lt;b&gt;roadroute&lt;/b&gt; %1&lt;/p&gt;&lt;p&gt;在道路資料表中尋找路線。&lt;/p&gt;&lt;p&gt;使用 Qt %2（LGPL 3）、SQLite（公有領域）、libosmium（Boost Software License）與 nlohmann/json（MIT）。&lt;/p&gt;&lt;p&gt;由 OpenStreetMap 匯入的道路資料：© OpenStreetMap 貢獻者，以 ODbL 授權。&lt;/p&gt;</source>
        <translation>&lt;p&gt;&lt;b&gt;roadroute&lt;/b&gt; %1&lt;/p&gt;&lt;p&gt;Finds routes through a road table.&lt;/p&gt;&lt;p&gt;Uses Qt %2 (LGPL 3), SQLite (public domain), libosmium (Boost Software License) and nlohmann/json (MIT).&lt;/p&gt;&lt;p&gt;Road data imported from OpenStreetMap: © OpenStreetMap contributors, under the ODbL.&lt;/p&gt;</translation>
    </message>
</context>
<context>
    <name>WindowDatabase</name>
    <message>
        <source>開啟道路資料庫</source>
        <translation>Open a road database</translation>
    </message>
    <message>
        <source>道路資料庫</source>
        <translation>Road databases</translation>
    </message>
    <message>
        <source>所有檔案</source>
        <translation>All files</translation>
    </message>
    <message>
        <source>SQLite 資料庫檔案，或 PostgreSQL 連線 URI（postgresql://使用者@主機/資料庫?table=資料表；密碼請放在 ~/.pgpass）：</source>
        <translation>An SQLite database file, or a PostgreSQL connection URI (postgresql://user@host/database?table=table; keep the password in ~/.pgpass):</translation>
    </message>
    <message>
        <source>瀏覽檔案…</source>
        <translation>Browse…</translation>
    </message>
</context>
<context>
    <name>WindowFrame</name>
    <message>
        <source>資料表</source>
        <translation>Table</translation>
    </message>
    <message>
        <source>地圖</source>
        <translation>Map</translation>
    </message>
</context>
<context>
    <name>WindowMenus</name>
    <message>
        <source>檔案(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>開啟…</source>
        <translation>Open…</translation>
    </message>
    <message>
        <source>最近開啟</source>
        <translation>Open Recent</translation>
    </message>
    <message>
        <source>另存地圖…</source>
        <translation>Save map as…</translation>
    </message>
    <message>
        <source>另存路線為 GeoJSON…</source>
        <translation>Save route as GeoJSON…</translation>
    </message>
    <message>
        <source>結束</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>編輯(&amp;E)</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>複製路線</source>
        <translation>Copy route</translation>
    </message>
    <message>
        <source>檢視(&amp;V)</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>全圖</source>
        <translation>Whole map</translation>
    </message>
    <message>
        <source>放大</source>
        <translation>Zoom in</translation>
    </message>
    <message>
        <source>縮小</source>
        <translation>Zoom out</translation>
    </message>
    <message>
        <source>可到達範圍</source>
        <translation>Reachable area</translation>
    </message>
    <message>
        <source>圖例</source>
        <translation>Legend</translation>
    </message>
    <message>
        <source>資料表</source>
        <translation>Data table</translation>
    </message>
    <message>
        <source>說明(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>關於 roadroute…</source>
        <translation>About roadroute…</translation>
    </message>
</context>
</TS>
