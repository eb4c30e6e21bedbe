System
{
	Texture fx/spark.png
	Count 24
	Speed 0.3
	SpeedVar 0.2
	Life 1.2
	LifeVar 0.6
	PitchVar 8
	YawVar 360
	Size 0.06
	SizeVar 0.02
	SizeGrowth -0.05
	BlendDst One
	KeyCount 3
	Key0 RGBA(255,230,120,255)
	Key1 RGBA(255,120,20,200)
	Key2 RGBA(160,20,0,0)
	Emitter Line
	{
		Vec 0 0.6 0
	}
	System
	{
		Offset 0 0.3 0
		Texture fx/spark.png
		Count 4
		Speed 0
		Life 0.9
		LifeVar 0.4
		Size 0.16
		BlendDst One
		KeyCount 3
		Key0 RGBA(255,110,20,160)
		Key1 RGBA(255,150,40,255)
		Key2 RGBA(255,80,0,140)
	}
}
