<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="en">
<context>
    <name>DesktopEntry</name>
    <message>
        <source>Quorvi</source>
        <translation>Quorvi</translation>
    </message>
    <message>
        <source>Quorvi Demo</source>
        <translation>Quorvi (демо)</translation>
    </message>
</context>
<context>
    <name>MainMenus</name>
    <message>
        <source>Controls</source>
        <translation>Управление</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Воспроизвести</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Следующая</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>Предыдущая</translation>
    </message>
    <message>
        <source>Increase Volume</source>
        <translation>Громче</translation>
    </message>
    <message>
        <source>Decrease Volume</source>
        <translation>Тише</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Без звука</translation>
    </message>
    <message>
        <source>Shuffle</source>
        <translation>Перемешать</translation>
    </message>
    <message>
        <source>Repeat</source>
        <translation>Повтор</translation>
    </message>
    <message>
        <source>Go to Current Track</source>
        <translation>К текущей композиции</translation>
    </message>
    <message>
        <source>Elapsed or Remaining Time</source>
        <translation>Прошедшее или оставшееся время</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Вид</translation>
    </message>
    <message>
        <source>Full Size</source>
        <translation>Полный размер</translation>
    </message>
    <message>
        <source>Player Strip</source>
        <translation>Панель проигрывателя</translation>
    </message>
    <message>
        <source>Fill Screen</source>
        <translation>Во весь экран</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Правка</translation>
    </message>
    <message>
        <source>Add to My Music</source>
        <translation>Добавить в мою музыку</translation>
    </message>
    <message>
        <source>Remove from My Music</source>
        <translation>Удалить из моей музыки</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>Найти</translation>
    </message>
    <message>
        <source>Window</source>
        <translation>Окно</translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation>Свернуть</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>Always on Top</source>
        <translation>Поверх всех окон</translation>
    </message>
    <message>
        <source>Preferences…</source>
        <translation>Настройки…</translation>
    </message>
    <message>
        <source>Visit Website</source>
        <translation>Открыть сайт</translation>
    </message>
    <message>
        <source>Sign Out of VK</source>
        <translation>Выйти из VK</translation>
    </message>
    <message>
        <source>Quit Quorvi</source>
        <translation>Выйти из Quorvi</translation>
    </message>
</context>
<context>
    <name>MainRow</name>
    <message>
        <source>Remove from my music</source>
        <translation>Удалить из моей музыки</translation>
    </message>
    <message>
        <source>Buy</source>
        <translation>Купить</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Title</source>
        <translation>Название</translation>
    </message>
    <message>
        <source>Artist</source>
        <translation>Исполнитель</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Состояние</translation>
    </message>
    <message>
        <source>Search VK</source>
        <translation>Поиск в VK</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Поиск</translation>
    </message>
    <message>
        <source>Sign in</source>
        <translation>Вход</translation>
    </message>
    <message>
        <source>Sign in to VK to listen
to your music.</source>
        <translation>Войдите в VK, чтобы слушать
свою музыку.</translation>
    </message>
    <message>
        <source>Sign in with VK</source>
        <translation>Войти через VK</translation>
    </message>
    <message>
        <source>Why signing in cannot start</source>
        <translation>Почему вход не начинается</translation>
    </message>
    <message>
        <source>Create a VK account</source>
        <translation>Создать аккаунт VK</translation>
    </message>
    <message>
        <source>Support</source>
        <translation>Поддержка</translation>
    </message>
    <message>
        <source>Clear search</source>
        <translation>Очистить поиск</translation>
    </message>
</context>
<context>
    <name>Preferences</name>
    <message>
        <source>General</source>
        <translation>Основные</translation>
    </message>
    <message>
        <source>Preference panes</source>
        <translation>Разделы настроек</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>General preferences</source>
        <translation>Основные настройки</translation>
    </message>
    <message>
        <source>Show the icon in the system tray</source>
        <translation>Показывать значок в системном лотке</translation>
    </message>
    <message>
        <source>Show album art as the application icon</source>
        <translation>Показывать обложку альбома как значок приложения</translation>
    </message>
    <message>
        <source>Look up album art on Last.fm</source>
        <translation>Искать обложки альбомов на Last.fm</translation>
    </message>
    <message>
        <source>Announce each new track in a notification</source>
        <translation>Сообщать о каждой новой композиции уведомлением</translation>
    </message>
    <message>
        <source>VK account</source>
        <translation>Аккаунт VK</translation>
    </message>
    <message>
        <source>VK profile picture</source>
        <translation>Фотография профиля VK</translation>
    </message>
    <message>
        <source>Open your VK page</source>
        <translation>Открыть свою страницу VK</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Войти</translation>
    </message>
    <message>
        <source>Sign in to VK or sign out</source>
        <translation>Войти в VK или выйти</translation>
    </message>
    <message>
        <source>Why VK sign-in cannot start</source>
        <translation>Почему вход в VK не начинается</translation>
    </message>
    <message>
        <source>Last.fm account</source>
        <translation>Аккаунт Last.fm</translation>
    </message>
    <message>
        <source>Open your Last.fm page</source>
        <translation>Открыть свою страницу Last.fm</translation>
    </message>
    <message>
        <source>Authorize</source>
        <translation>Подключить</translation>
    </message>
    <message>
        <source>Authorize Last.fm or withdraw it</source>
        <translation>Подключить Last.fm или отключить</translation>
    </message>
    <message>
        <source>Why Last.fm authorisation cannot start</source>
        <translation>Почему подключение Last.fm не начинается</translation>
    </message>
    <message>
        <source>Tell Last.fm what is playing</source>
        <translation>Сообщать Last.fm, что сейчас играет</translation>
    </message>
    <message>
        <source>Scrobble played tracks</source>
        <translation>Скробблить прослушанные композиции</translation>
    </message>
    <message>
        <source>The Last.fm session has ended</source>
        <translation>Сеанс Last.fm завершён</translation>
    </message>
    <message>
        <source>Scrobbles waiting to be sent</source>
        <translation>Скробблы, ожидающие отправки</translation>
    </message>
</context>
<context>
    <name>SearchRow</name>
    <message>
        <source>Add to my music</source>
        <translation>Добавить в мою музыку</translation>
    </message>
    <message>
        <source>Buy</source>
        <translation>Купить</translation>
    </message>
</context>
<context>
    <name>quorvi::AddButtonCell</name>
    <message>
        <source>Add to my music</source>
        <translation>Добавить в мою музыку</translation>
    </message>
    <message>
        <source>Added to my music</source>
        <translation>Добавлено в мою музыку</translation>
    </message>
</context>
<context>
    <name>quorvi::AppController</name>
    <message>
        <source>None of the list&apos;s tracks could be played.</source>
        <translation>Ни одну композицию из списка не удалось воспроизвести.</translation>
    </message>
    <message>
        <source>The music&apos;s server cannot be reached — the track plays on when it is back.</source>
        <translation>Сервер с музыкой недоступен — композиция продолжится, когда он вернётся.</translation>
    </message>
    <message>
        <source>“%1” could not be added: %2</source>
        <translation>Не удалось добавить «%1»: %2</translation>
    </message>
    <message>
        <source>“%1” could not be removed: %2</source>
        <translation>Не удалось удалить «%1»: %2</translation>
    </message>
    <message>
        <source>The search could not be done: %1</source>
        <translation>Не удалось выполнить поиск: %1</translation>
    </message>
    <message>
        <source>VK signed you out. Sign in again.
%1</source>
        <translation>VK завершил ваш сеанс. Войдите снова.
%1</translation>
    </message>
    <message>
        <source>This build has no VK application id — see the README, or try “make demo”.</source>
        <translation>В этой сборке нет идентификатора приложения VK — см. README или попробуйте «make demo».</translation>
    </message>
    <message>
        <source>VK cannot be reached. Check the network.</source>
        <translation>VK недоступен. Проверьте подключение к сети.</translation>
    </message>
    <message>
        <source>VK refused the request.</source>
        <translation>VK отклонил запрос.</translation>
    </message>
    <message>
        <source>Your list could not be loaded: %1</source>
        <translation>Не удалось загрузить ваш список: %1</translation>
    </message>
    <message>
        <source>Offline — the list from %1</source>
        <translation>Нет сети — список от %1</translation>
    </message>
    <message>
        <source>This sign-in was not started here or has expired — press Sign in again.</source>
        <translation>Этот вход начат не здесь или уже истёк — нажмите «Войти» ещё раз.</translation>
    </message>
    <message>
        <source>Playing</source>
        <translation>Играет</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>На паузе</translation>
    </message>
</context>
<context>
    <name>quorvi::BuyButtonCell</name>
    <message>
        <source>Buy</source>
        <translation>Купить</translation>
    </message>
</context>
<context>
    <name>quorvi::CloseButton</name>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
</context>
<context>
    <name>quorvi::ControlsView</name>
    <message>
        <source>Player controls</source>
        <translation>Управление проигрывателем</translation>
    </message>
</context>
<context>
    <name>quorvi::DbusNotifier</name>
    <message>
        <source>Show</source>
        <translation>Показать</translation>
    </message>
</context>
<context>
    <name>quorvi::DbusSleepInhibitor</name>
    <message>
        <source>Playing music</source>
        <translation>Играет музыка</translation>
    </message>
</context>
<context>
    <name>quorvi::FfwdButton</name>
    <message>
        <source>Next track</source>
        <translation>Следующая композиция</translation>
    </message>
</context>
<context>
    <name>quorvi::MainWindow</name>
    <message>
        <source>Right-click for the menu (or press the Menu key or Shift+F10)</source>
        <translation>Меню — по правой кнопке мыши (или клавишей меню, или Shift+F10)</translation>
    </message>
    <message>
        <source>Now playing</source>
        <translation>Сейчас играет</translation>
    </message>
    <message>
        <source>Transport</source>
        <translation>Управление воспроизведением</translation>
    </message>
    <message>
        <source>Time and volume</source>
        <translation>Время и громкость</translation>
    </message>
</context>
<context>
    <name>quorvi::MoreButtonCell</name>
    <message>
        <source>More</source>
        <translation>Ещё</translation>
    </message>
</context>
<context>
    <name>quorvi::PlayButton</name>
    <message>
        <source>Play</source>
        <translation>Воспроизвести</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Пауза</translation>
    </message>
</context>
<context>
    <name>quorvi::PlayButtonCell</name>
    <message>
        <source>Play track</source>
        <translation>Воспроизвести композицию</translation>
    </message>
    <message>
        <source>Pause track</source>
        <translation>Приостановить композицию</translation>
    </message>
</context>
<context>
    <name>quorvi::PlaybackViews</name>
    <message>
        <source>Pause</source>
        <translation>Пауза</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Воспроизвести</translation>
    </message>
</context>
<context>
    <name>quorvi::PlayerOverlay</name>
    <message>
        <source>Overlay</source>
        <translation>Наложение</translation>
    </message>
</context>
<context>
    <name>quorvi::PlayerView</name>
    <message>
        <source>Player</source>
        <translation>Проигрыватель</translation>
    </message>
</context>
<context>
    <name>quorvi::Preferences</name>
    <message>
        <source>General</source>
        <translation>Основные</translation>
    </message>
    <message>
        <source>Logout</source>
        <translation>Выйти</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Войти</translation>
    </message>
    <message>
        <source>Unauthorize</source>
        <translation>Отключить</translation>
    </message>
    <message>
        <source>Authorize</source>
        <translation>Подключить</translation>
    </message>
    <message>
        <source>This build has no VK application id — see the README, or try “make demo”.</source>
        <translation>В этой сборке нет идентификатора приложения VK — см. README или попробуйте «make demo».</translation>
    </message>
    <message>
        <source>This build has no Last.fm API key — see the README, or try “make demo”.</source>
        <translation>В этой сборке нет ключа API Last.fm — см. README или попробуйте «make demo».</translation>
    </message>
    <message>
        <source>Last.fm ended the session — authorize again to send the scrobbles that wait.</source>
        <translation>Last.fm завершил сеанс — подключите его снова, чтобы отправить ожидающие скробблы.</translation>
    </message>
    <message numerus="yes">
        <source>%n scrobble(s) waiting to be sent</source>
        <translation>
            <numerusform>%n скроббл ждёт отправки</numerusform>
            <numerusform>%n скроббла ждут отправки</numerusform>
            <numerusform>%n скробблов ждут отправки</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>quorvi::RemoveButtonCell</name>
    <message>
        <source>Remove from my music</source>
        <translation>Удалить из моей музыки</translation>
    </message>
</context>
<context>
    <name>quorvi::RepeatButton</name>
    <message>
        <source>Repeat</source>
        <translation>Повтор</translation>
    </message>
</context>
<context>
    <name>quorvi::RewindButton</name>
    <message>
        <source>Previous track</source>
        <translation>Предыдущая композиция</translation>
    </message>
</context>
<context>
    <name>quorvi::RuntimeSlider</name>
    <message>
        <source>Elapsed time</source>
        <translation>Прошедшее время</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 из %2</translation>
    </message>
</context>
<context>
    <name>quorvi::SearchView</name>
    <message>
        <source>Search panel</source>
        <translation>Панель поиска</translation>
    </message>
</context>
<context>
    <name>quorvi::ShowPlaylistButton</name>
    <message>
        <source>Show playlist</source>
        <translation>Показать список</translation>
    </message>
</context>
<context>
    <name>quorvi::ShowSearchButton</name>
    <message>
        <source>Search</source>
        <translation>Поиск</translation>
    </message>
</context>
<context>
    <name>quorvi::ShowVolumeButton</name>
    <message>
        <source>Volume</source>
        <translation>Громкость</translation>
    </message>
</context>
<context>
    <name>quorvi::ShuffleButton</name>
    <message>
        <source>Shuffle</source>
        <translation>Перемешать</translation>
    </message>
</context>
<context>
    <name>quorvi::StatusLineView</name>
    <message>
        <source>Dismiss</source>
        <translation>Скрыть</translation>
    </message>
</context>
<context>
    <name>quorvi::StatusViews</name>
    <message>
        <source>Retry</source>
        <translation>Повторить</translation>
    </message>
</context>
<context>
    <name>quorvi::SwitchRuntimeButton</name>
    <message>
        <source>Elapsed or remaining time</source>
        <translation>Прошедшее или оставшееся время</translation>
    </message>
</context>
<context>
    <name>quorvi::TableCellView</name>
    <message>
        <source>Track</source>
        <translation>Композиция</translation>
    </message>
</context>
<context>
    <name>quorvi::TableRowView</name>
    <message>
        <source>Playlist row</source>
        <translation>Строка списка</translation>
    </message>
</context>
<context>
    <name>quorvi::TableView</name>
    <message>
        <source>Playlist</source>
        <translation>Список композиций</translation>
    </message>
</context>
<context>
    <name>quorvi::ToggleButton</name>
    <message>
        <source>On</source>
        <translation>Вкл.</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Выкл.</translation>
    </message>
</context>
<context>
    <name>quorvi::TrayItem</name>
    <message>
        <source>%1 — %2</source>
        <comment>the tray&apos;s tooltip: title — artist</comment>
        <translation>%1 — %2</translation>
    </message>
    <message>
        <source>Playing</source>
        <translation>Играет</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>На паузе</translation>
    </message>
</context>
<context>
    <name>quorvi::Volume</name>
    <message>
        <source>Volume</source>
        <translation>Громкость</translation>
    </message>
    <message>
        <source>%1 %</source>
        <translation>%1 %</translation>
    </message>
</context>
<context>
    <name>quorvi::VolumePopover</name>
    <message>
        <source>Volume</source>
        <translation>Громкость</translation>
    </message>
</context>
</TS>
