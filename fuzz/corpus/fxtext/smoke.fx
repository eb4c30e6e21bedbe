System
{
	Spin 0.8
	Texture fx/smoke.png
	Count 24
	Speed 0.5
	SpeedVar 0.2
	Life 2.5
	LifeVar 1
	PitchVar 30
	YawVar 360
	Size 0.25
	SizeVar 0.1
	SizeGrowth 0.3
	KeyCount 3
	Key0 RGBA(140,140,150,0)
	Key1 RGBA(120,120,130,150)
	Key2 RGBA(90,90,100,0)
	Emitter Disk
	{
		Radius 0
		Width 0.3
	}
	Force Wave
	{
		Amplify 0.02
		Frequency 3
	}
}
