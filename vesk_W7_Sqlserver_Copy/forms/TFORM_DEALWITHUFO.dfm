object Form_DealWithDAZ: TForm_DealWithDAZ
  BorderIcons = [biSystemMenu]
  BorderStyle = bsDialog
  Caption = 'sqlserver拷贝文件预处理'
  ClientHeight = 58
  ClientWidth = 306
  Color = clBtnFace
  Font.Charset = GB2312_CHARSET
  Font.Color = clWindowText
  Font.Height = -13
  Font.Name = '宋体'
  Font.Style = []
  Position = poDesktopCenter
  OnShow = FormShow
  PixelsPerInch = 96
  object RzPanel_Bottom: TRzPanel
    Left = 0
    Top = 38
    Width = 306
    Height = 20
    Align = alBottom
    BorderOuter = fsFlat
    object Progress_Step: TRzProgressBar
      Left = 1
      Top = 1
      Width = 304
      Height = 18
      Align = alClient
      BorderOuter = fsFlat
      BorderWidth = 0
      InteriorOffset = 0
      PartsComplete = 0
      Percent = 0
      TotalParts = 0
    end
  end
  object RzPanel_Client: TRzPanel
    Left = 0
    Top = 0
    Width = 306
    Height = 38
    Align = alClient
    BorderInner = fsGroove
    BorderOuter = fsFlat
    Color = 15790320
    object RzLabel_ShowInfo: TRzLabel
      Left = 67
      Top = 11
      Width = 147
      Height = 14
      Caption = '数据源预处理请稍候...'
      Font.Charset = GB2312_CHARSET
      Font.Color = clGray
      Font.Height = -14
      Font.Name = '宋体'
      Font.Style = []
      ParentFont = False
    end
  end
  object StartTimer: TTimer
    OnTimer = StartTimerTimer
  end
  object FTargetConnection: TADOConnection
    CommandTimeout = 0
    LoginPrompt = False
  end
  object FQuery: TADOCommand
    Connection = FTargetConnection
    CommandTimeout = 0
    Parameters = <>
  end
  object FADOQuery: TADOQuery
    Connection = FTargetConnection
    Parameters = <>
  end
end
