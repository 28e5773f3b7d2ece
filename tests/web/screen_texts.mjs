// The Russian screens' texts the page's tests wait for, as the program draws them.
export const texts = {
  title: 'Quorbelt (R) Temperature Converter 1.08',
  titleWithMaker: 'Quorbelt (R) Temperature Converter 1.08  (C) 1996 Quorbelt Software Group',
  rights: 'All rights reserved.',
  anyKey: 'Нажмите any key...',
  menuTitle: 'Выберите то, что Вас интересует',
  menuHint: '[стрелки - выбор, enter - запуск, q - выход]',
  entry1: '1. Перевести температуру из шкалы Цельсия в шкалу Кельвина',
  entry2: '2. Перевести температуру из шкалы Цельсия в шкалу Фаренгейта',
  celsiusPrompt: 'Введите значение температуры по шкале Цельсия ',
  reaumurPrompt: 'Введите значение температуры по шкале Реомюра ',
  fahrenheitLabel: 'Температура по шкале Фаренгейта равна',
  question: 'Будем еще считать? [y - да, n - нет, q - выход]',
  redo: 'Redo from start',
  endPrompt: 'Hit any key to return to system',
};
